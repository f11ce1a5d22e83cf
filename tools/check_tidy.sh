#!/usr/bin/env bash
# check_tidy.sh - clang-tidy, with the checks of .clang-tidy, over the native
# build of the pure code: every source of recogn/, common/ and tests/ that
# build/native compiles (the compile commands come from its configure).
# Non-zero on any finding, with the findings printed; clang-tidy's whole
# output is in build/tidy.log.
#
#   bash tools/check_tidy.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${NATIVE_JOBS:-6}
export CXX=${CXX:-clang++}

bash tools/setup.sh

cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >build/native-configure.log
files="^$root/(recogn|common|tests)/"
if ! run-clang-tidy -p build/native -quiet -j "$jobs" "$files" >build/tidy.log 2>&1; then
    echo "check_tidy: findings (the whole output is in build/tidy.log):" >&2
    sed 's/\x1b\[[0-9;]*m//g' build/tidy.log | grep -E -A3 '(warning|error): ' >&2 || tail -n 40 build/tidy.log >&2
    exit 1
fi
echo "check_tidy: no findings in $(grep -c '^clang-tidy' build/tidy.log) files"
