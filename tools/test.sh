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
# It prints its own steps: a line per part built, a line per failed test as
# it fails, and per suite its counts ("mingw: 615 passed, 0 failed, 1
# skipped") and its time. CMake's output goes to build/test-<preset>-build.log,
# ctest's to build/test-<preset>-ctest.log; a failing build shows the end of
# its log, a failing suite what its failed tests printed and ctest's summary.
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
# Only the browser tests need npm's packages: without them they are skipped.
bash tools/node_packages.sh ||
    echo "test.sh: going on without the tests' Node.js packages: the browser tests will show as skipped" >&2
for preset in "${presets[@]}"; do
    bash tools/build_quietly.sh --preset "$preset" test.sh "$root/build/test-$preset-build.log"
done

failed=()
for preset in "${presets[@]}"; do
    log=$root/build/test-$preset-ctest.log
    echo "test.sh: running the $preset suite (ctest's output goes to $log)"
    start=$SECONDS
    rc=0
    ctest --preset "$preset" "$@" 2>&1 | tee "$log" |
        awk '/\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run/ { sub(/^ */, ""); print "test.sh:   " $0; fflush() }' ||
        rc=$?
    total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    failures=$(sed -n 's/.*, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
    skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
    if [ -n "$total" ]; then
        echo "$preset: $((total - failures - skipped)) passed, $failures failed, $skipped skipped"
        echo "test.sh: the $preset suite ran $total tests in $((SECONDS - start)) s"
    fi
    if [ -z "$total" ]; then
        failed+=("$preset")
        echo "test.sh: the $preset suite ran no test; the end of its log:" >&2
        tail -n 20 "$log" >&2
    elif [ "$rc" -ne 0 ]; then
        failed+=("$preset")
        # Each failed test's own output (ctest puts it right after the
        # test's line), at most 60 lines each, then ctest's summary.
        echo "test.sh: the $preset suite failed; what its failed tests printed:" >&2
        awk '/\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run/ { shown = 0; inside = 1; print; next }
             inside && (/^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/) { inside = 0 }
             inside && ++shown <= 60 { print }
             /tests passed, [0-9]+ tests failed out of/ { summary = 1 } summary { print }' "$log" >&2
        echo "test.sh: the whole output is in $log" >&2
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: tests failed in: ${failed[*]}" >&2
    exit 1
fi
