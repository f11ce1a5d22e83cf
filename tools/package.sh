#!/usr/bin/env bash
# package.sh - the release ZIP: builds the 32-bit (mingw) and the 64-bit
# (mingw-x64) presets and packs both into one ZIP with their x86/ and x64/
# folders, build/package/recogn-<version>-windows.zip. The package's layout is
# in cmake/packaging.cmake, its README in docs/package/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh
for preset in mingw mingw-x64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
done
cpack --config build/mingw/CPackConfig.cmake -B build/package
ls build/package/*.zip
