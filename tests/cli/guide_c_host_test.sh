#!/usr/bin/env bash
# guide_c_host_test.sh - the guide's C host ("A C host" under "64-bit hosts"),
# as written: built by this build's MinGW compiler against its
# librecogn.dll.a, with the guide's warning options and -Werror, run under
# Wine beside this build's DLLs with the sample resident card. The same
# source serves both architectures.
#
#   guide_c_host_test.sh <C compiler> <build dir> <source dir> <scratch dir> <wine_run.sh>
set -euo pipefail
compiler=$1
build_dir=$2
source_dir=$3
scratch=$4
wine_run=$5

source "$source_dir/tests/cli/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
awk '/^### A C host/ { section = 1 } section && $0 == "```c" { inside = 1; next }
     inside && $0 == "```" { exit } inside { print }' "$source_dir/docs/integration.md" >host.c
[ -s host.c ] || { echo "guide_c_host_test.sh: no C block under \"### A C host\" in the guide" >&2; exit 1; }

"$compiler" -Wall -Wextra -Werror -I "$source_dir/include" host.c "$build_dir/lib/librecogn.dll.a" -o host.exe
for file in recogn.dll qx.dll trendcote.dll WltRS.dll; do
    cp "$build_dir/bin/$file" .
done

rc=0
out=$(RECOGN_SIM_CARD="Z:$source_dir/sim/cards/resident.ini" timeout 60 "$wine_run" host.exe </dev/null 2>&1) || rc=$?
out=$(printf '%s' "${out//$'\r'/}" | iconv -f GBK -t UTF-8)
expect_eq "guide's C host: exit code" "$rc" 0
expect_eq "guide's C host: its lines" "$out" "read: 330106198806140026
card 1 for host slot 1: 林晓燕"

checks_done "the guide's C host builds without a warning and reads the card"
cd /
rm -rf "$scratch"
