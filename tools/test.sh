#!/usr/bin/env bash
# test.sh - builds everything for both architectures, 32-bit (the mingw
# preset, build/mingw) and 64-bit (the mingw-x64 preset, build/mingw-x64),
# then runs each one's whole test suite under Wine (64-bit Wine for x64, each
# build with its own prefix), each test in its own process. Both are built
# before either is tested: the package tests of each build take the other
# build's files too. Extra arguments go to each ctest run, e.g.
#   bash tools/test.sh -R lifecycle_test
# RECOGN_ARCHES picks the architectures (default "x86 x64"), e.g.
#   RECOGN_ARCHES=x64 bash tools/test.sh -R dll_tables_test
# Every architecture's suite runs even when an earlier one failed; the result
# is non-zero when any failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arches=${RECOGN_ARCHES:-x86 x64}
presets=()
for arch in $arches; do
    case "$arch" in
        x86) presets+=(mingw) ;;
        x64) presets+=(mingw-x64) ;;
        *) echo "test.sh: unknown architecture '$arch' in RECOGN_ARCHES (x86, x64)" >&2; exit 2 ;;
    esac
done
[ ${#presets[@]} -gt 0 ] || { echo "test.sh: RECOGN_ARCHES names no architecture" >&2; exit 2; }

bash tools/setup.sh
for preset in "${presets[@]}"; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
done
failed=()
for preset in "${presets[@]}"; do
    echo "test.sh: the $preset suite"
    ctest --preset "$preset" "$@" || failed+=("$preset")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: tests failed in: ${failed[*]}" >&2
    exit 1
fi
