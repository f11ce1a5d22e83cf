#!/usr/bin/env bash
# package.sh - the release: builds the 32-bit (mingw) and the 64-bit
# (mingw-x64) presets, then tools/release/release.sh makes in build/package/
# the ZIP with both architectures' x86/ and x64/ folders
# (recogn-<version>-windows.zip), the per-user installer beside it
# (recogn-<version>-setup.exe), the SBOM (recogn-<version>.cdx.json) and
# SHA256SUMS, every program signed (RECOGN_SIGN_CERT and RECOGN_SIGN_KEY, else
# the build's test certificate). The package's layout is in
# cmake/packaging.cmake, its README in docs/package/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh
for preset in mingw mingw-x64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
done
bash tools/release/release.sh build/mingw build/package
