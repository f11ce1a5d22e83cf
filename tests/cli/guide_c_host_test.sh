#!/usr/bin/env bash
# guide_c_host_test.sh - the guide's C host ("A C host" under "64-bit hosts"),
# as written: its source, built by the guide's own MinGW-w64 line (its 32-bit
# form for x86) in a folder laid out as the package's top folder, with this
# build's librecogn.dll.a; the compiler must print nothing (the guide's
# -Wall), and the source must also build with -Wextra -Werror. Then it runs
# under Wine beside this build's DLLs with the sample resident card, its
# output in a pipe, where the card's Chinese must come out as UTF-8.
#
#   guide_c_host_test.sh <x86|x64> <build dir> <source dir> <scratch dir> <wine_run.sh>
set -euo pipefail
arch=$1
build_dir=$2
source_dir=$3
scratch=$4
wine_run=$5

source "$source_dir/tests/cli/checks.sh"
guide=$source_dir/docs/integration.md

rm -rf "$scratch"
mkdir -p "$scratch/$arch/lib"
cd "$scratch"
awk '/^### A C host/ { section = 1 } section && $0 == "```c" { inside = 1; next }
     inside && $0 == "```" { exit } inside { print }' "$guide" >host.c
[ -s host.c ] || { echo "guide_c_host_test.sh: no C block under \"### A C host\" in the guide" >&2; exit 1; }
# The MinGW-w64 line of that section (the text between its backticks).
line=$(awk '/^### A C host/ { section = 1 } section && /^```c$/ { exit } section { print }' "$guide" |
       tr '\n' ' ' | grep -o 'x86_64-w64-mingw32-gcc [^`]*' | head -n 1)
[ -n "$line" ] || { echo "guide_c_host_test.sh: no x86_64-w64-mingw32-gcc line under \"### A C host\"" >&2; exit 1; }
[ "$arch" = x64 ] || line=$(sed 's/^x86_64-w64-mingw32-gcc /i686-w64-mingw32-gcc /; s| x64/| x86/|g' <<<"$line")
ln -s "$source_dir/include" include
cp "$build_dir/lib/librecogn.dll.a" "$arch/lib/"

rc=0
built=$(bash -c "$line" 2>&1) || rc=$?
expect_eq "the guide's line ($line): exit code" "$rc" 0
expect_eq "the guide's line ($line): what the compiler printed" "$built" ""
rc=0
strict=$(bash -c "$line -Wextra -Werror -o strict.exe" 2>&1) || rc=$?
expect_eq "with -Wextra -Werror: exit code" "$rc" 0
expect_eq "with -Wextra -Werror: what the compiler printed" "$strict" ""
[ -f host.exe ] || { checks_done "unreachable"; exit 1; }

for file in recogn.dll qx.dll trendcote.dll WltRS.dll; do
    cp "$build_dir/bin/$file" .
done
rc=0
out=$(RECOGN_SIM_CARD="Z:$source_dir/sim/cards/resident.ini" timeout 60 "$wine_run" host.exe </dev/null 2>&1) || rc=$?
out=${out//$'\r'/}
expect_eq "guide's C host: exit code" "$rc" 0
expect_eq "guide's C host: its lines, in UTF-8" "$out" "read: 330106198806140026
photo: 102 x 126 pixels
card 1 for host slot 1: 林晓燕"

checks_done "the guide's C host builds by the guide's line without a warning and reads the card, in UTF-8"
cd /
rm -rf "$scratch"
