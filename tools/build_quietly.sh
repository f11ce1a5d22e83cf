#!/usr/bin/env bash
# build_quietly.sh - configures a preset (mingw unless --preset says another)
# and builds the given targets (all when none are given) with the whole output
# in a log file, printing one line per finished target; on failure the log's
# last lines and its path.
#   bash tools/build_quietly.sh [--preset P] <tag> <log file> [target...]
# <tag> starts each line printed (the calling script's name).
set -euo pipefail
preset=mingw
if [ "${1:-}" = --preset ]; then
    preset=$2
    shift 2
fi
tag=$1
log=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p "$(dirname "$log")"

targets=()
[ $# -eq 0 ] || targets=(--target "$@")
echo "$tag: building ${*:-everything} of $preset (the compiler's output goes to $log)"
start=$SECONDS
# make names each target when it is done (a target several asked for share
# is named again for each: shown once).
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j 6 "${targets[@]}"; } 2>&1 | tee "$log" |
        awk -v tag="$tag" '/^\[ *[0-9]+%\] Built target / && !seen[$NF]++ {
            printf "%s:   built %s (%d done)\n", tag, $NF, ++done; fflush() }'; then
    echo "$tag: the build failed; its last lines:" >&2
    tail -n 30 "$log" >&2
    echo "$tag: the whole output is in $log" >&2
    exit 1
fi
echo "$tag: built in $((SECONDS - start)) s"
