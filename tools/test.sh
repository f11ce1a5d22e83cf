#!/usr/bin/env bash
# test.sh - builds everything with the mingw preset and runs the whole test
# suite under Wine, each test in its own process. Extra arguments go to ctest,
# e.g. bash tools/test.sh -R lifecycle_test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw "$@"
