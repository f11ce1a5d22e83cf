#!/usr/bin/env bash
# serve.sh - "idcard serve" against the simulated reader, with the example
# page beside it: builds what it needs, serves examples/browser on
# http://127.0.0.1:8080 (an allowed origin) and runs the service on
# 127.0.0.1:17600 under Wine until Ctrl+C.
#   bash tools/serve.sh [card file]     (default sim/cards/resident.ini)
# The card on the simulated reader is build/mingw/serve-card.ini: copy another
# sample over it to place that card, or write "[reader]" alone into it to take
# the card away; the service sees the change within a moment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
card=${1:-sim/cards/resident.ini}
[ -f "$card" ] || { echo "serve: no card file $card" >&2; exit 2; }

bash tools/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target idcard sim_trendcote sim_wltrs qx

cp "$card" build/mingw/serve-card.ini
node examples/browser/serve_page.mjs 8080 &
page=$!
trap 'kill "$page" 2>/dev/null || true' EXIT
echo "serve: open http://127.0.0.1:8080/index.html in a browser; Ctrl+C ends the service"
build/mingw/tests/wine_run.sh build/mingw/bin/idcard.exe serve \
    --card "Z:$(pwd -P)/build/mingw/serve-card.ini" --allow-origin http://127.0.0.1:8080
