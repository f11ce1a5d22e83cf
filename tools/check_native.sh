#!/usr/bin/env bash
# check_native.sh - the pure logic natively, with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer: builds and runs the pure suites
# (tests/native); then the suites of what runs on several threads (the
# card-data store, the service's core) again under ThreadSanitizer
# (build/native-tsan); then builds the fuzz targets (fuzz/) and runs each for
# FUZZ_SECONDS (default 30), all at once, one process each. Non-zero when a
# suite fails, a data race is seen or a target finds a crash, leak or
# sanitizer error; a crash input is kept as build/fuzz/artifacts/<target>-crash-*.
#
#   FUZZ_SECONDS=600 bash tools/check_native.sh     # ten minutes per target
#   FUZZ_SECONDS=0 bash tools/check_native.sh       # suites only
#   FUZZ_TARGETS="fuzz_bmp_decode" bash tools/check_native.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-30}
jobs=${NATIVE_JOBS:-6}
export CXX=${CXX:-clang++}

bash tools/setup.sh

cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Debug
cmake --build build/native -j "$jobs"
# Sanitizer reports end the process with an error; leaks count as errors.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/native -j "$jobs" --output-on-failure

# ThreadSanitizer cannot share a build with AddressSanitizer.
threaded="card_store_test serve_unit_test"
cmake -S tests/native -B build/native-tsan -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Debug -DRECOGN_SANITIZE=thread
cmake --build build/native-tsan -j "$jobs" --target $threaded
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir build/native-tsan -j "$jobs" --output-on-failure -R "^(${threaded// /|})\."

[ "$seconds" -gt 0 ] || exit 0

cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Debug
cmake --build build/fuzz -j "$jobs"
targets=${FUZZ_TARGETS:-$(cat build/fuzz/targets.txt)}
mkdir -p build/fuzz/artifacts build/fuzz/logs
pids=()
for t in $targets; do
    # New inputs go to a work folder; the committed seeds are only read.
    mkdir -p "build/fuzz/work/$t"
    build/fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$t-" "build/fuzz/work/$t" "fuzz/corpus/$t" \
        > "build/fuzz/logs/$t.log" 2>&1 &
    pids+=("$!")
done

failed=0
i=0
for t in $targets; do
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    i=$((i + 1))
    log=build/fuzz/logs/$t.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    corpus=$(find "build/fuzz/work/$t" -type f | wc -l)
    printf '%-20s %-6s %12s execs  cov %5s  ft %6s  corpus %5s  (%ss)\n' \
        "$t" "$status" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$seconds"
    [ "$status" = ok ] || tail -40 "$log"
done
exit "$failed"
