#!/usr/bin/env bash
# demo.sh - builds what the demo runs (idcard.exe, recogn.dll, the reference
# qx.dll and the simulated reader; no tests) and reads the sample resident
# card through them under Wine, with tools/idcard. It prints its own steps;
# apt's output goes to build/setup.log, the build's to build/demo-build.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

echo "demo: tools/setup.sh installs what this machine lacks"
bash tools/setup.sh
bash tools/build_quietly.sh demo "$root/build/demo-build.log" idcard recogn qx sim_trendcote sim_wltrs

build=$root/build/mingw
echo "demo: reading the sample resident card: tools/idcard read --card sim/cards/resident.ini"
cd "$build"
"$root/tools/idcard" read --card "$root/sim/cards/resident.ini"
echo "The card's photo is in $build/photo.bmp; try also:"
echo "  tools/idcard watch --json --count 1 --card sim/cards/foreign.ini"
echo "  bash tools/serve.sh      (the local service with the example web page)"
