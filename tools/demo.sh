#!/usr/bin/env bash
# demo.sh - builds what the demo runs (idcard.exe, recogn.dll, the reference
# qx.dll and the simulated reader; no tests) and reads the sample resident
# card through them under Wine, with tools/idcard.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh
build=$root/build/mingw
mkdir -p "$build"
log=$build/demo-build.log
echo "demo: building idcard.exe, recogn.dll, qx.dll and the simulated reader (output in $log)"
if ! { cmake --preset mingw && cmake --build --preset mingw --target idcard recogn qx sim_trendcote sim_wltrs; } \
        >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "demo: the build failed; the whole output is in $log" >&2
    exit 1
fi

cd "$build"
"$root/tools/idcard" read --card "$root/sim/cards/resident.ini"
echo "The card's photo is in $build/photo.bmp; try also:"
echo "  tools/idcard watch --json --count 1 --card sim/cards/foreign.ini"
