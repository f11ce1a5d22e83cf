#!/usr/bin/env bash
# serve.sh - "idcard serve" against the simulated reader, with the example
# page beside it: builds what it needs, serves examples/browser on
# http://127.0.0.1:8080 (an allowed origin) and runs the service on
# 127.0.0.1:17600 under Wine through tools/idcard, until Ctrl+C.
#   bash tools/serve.sh [--page-port N] [card file]   (default sim/cards/resident.ini)
# The service runs in tools/idcard's Wine prefix, so the token that
# "tools/idcard serve --print-token" prints is the one it takes. The card on
# the simulated reader is build/mingw/serve-card.ini: copy another sample over
# it to place that card, or write "[reader]" alone into it to take the card
# away; the service sees the change within a moment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
usage="usage: bash tools/serve.sh [--page-port N] [card file]"
page_port=8080
card=sim/cards/resident.ini
while [ $# -gt 0 ]; do
    case $1 in
        --page-port) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; page_port=$2; shift 2 ;;
        --page-port=*) page_port=${1#*=}; shift ;;
        -h|--help) echo "$usage"; exit 0 ;;
        -*) echo "serve: unknown option $1; $usage" >&2; exit 2 ;;
        *) card=$1; shift ;;
    esac
done
[[ $page_port =~ ^[0-9]+$ ]] && [ "$page_port" -ge 1 ] && [ "$page_port" -le 65535 ] ||
    { echo "serve: --page-port needs a port number from 1 to 65535, not '$page_port'" >&2; exit 2; }
[ -f "$card" ] || { echo "serve: no card file $card" >&2; exit 2; }

bash tools/setup.sh
bash tools/build_quietly.sh serve "$root/build/serve-build.log" idcard sim_trendcote sim_wltrs qx

build=$root/build/mingw
cp "$card" "$build/serve-card.ini"

# The page first: a port in use ends the script here, before the service.
page_out=$build/serve-page.out
node examples/browser/serve_page.mjs "$page_port" >"$page_out" 2>&1 &
page=$!
trap 'kill "$page" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q '^example page:' "$page_out" && break
    if ! kill -0 "$page" 2>/dev/null; then
        wait "$page" || true
        echo "serve: $(cat "$page_out")" >&2
        echo "serve: give serve.sh another port for the page with --page-port N" >&2
        exit 1
    fi
    sleep 0.1
done
origin=http://127.0.0.1:$page_port

# The token, in tools/idcard's prefix (made there on the first start), as
# Linux sees it: programs on this machine read it from there.
token_file=$build/idcard-wineprefix/drive_c/users/$(id -un)/AppData/Local/recogn/idcard-serve.token
tools/idcard serve --print-token >/dev/null
echo "serve: the token for programs is in $token_file"
echo "serve:   (or: export IDCARD_TOKEN=\$(tools/idcard serve --print-token); the examples in examples/ find"
echo "serve:   the file themselves with WINEPREFIX=$build/idcard-wineprefix)"
echo "serve: open $origin/index.html in a browser; Ctrl+C ends the service"
echo "serve: the card on the reader is $build/serve-card.ini (copy a sample over it to change it)"
tools/idcard serve --card "$build/serve-card.ini" --allow-origin "$origin"
