#!/usr/bin/env bash
# wine_host_test.sh - idcard.exe as a Linux user runs it under Wine:
#  1. tools/idcard on a fresh prefix, run as the README writes it: the first
#     run says once that it sets the prefix up and prints nothing else of
#     Wine's; the next run (a watch) prints only that it waits for a card;
#  2. idcard.exe under a code page other than 936 (LC_ALL=C.UTF-8 gives
#     1252): one warning line with the fix, and the Chinese still right.
#
#   wine_host_test.sh <source dir> <build dir> <scratch dir>
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$3

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The value of the "Label:" line of idcard's text output.
value_of() {
    sed -n "s/^$1: *//p" <<<"$2"
}

rm -rf "$scratch"
mkdir -p "$scratch/build"
# A checkout of its own for the wrapper, as the README has it: tools/, sim/
# and tests/ of the source, this build's programs in build/<its name>
# with a new prefix; the commands run in its top folder.
name=$(basename "$build_dir")
mkdir -p "$scratch/build/$name"
ln -s "$build_dir/bin" "$scratch/build/$name/bin"
ln -s "$source_dir/tools" "$scratch/tools"
ln -s "$source_dir/sim" "$scratch/sim"
ln -s "$source_dir/tests" "$scratch/tests"
prefix=$scratch/build/$name/idcard-wineprefix
stop_server() { env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; }
trap stop_server EXIT

card=$source_dir/sim/cards/resident.ini
cd "$scratch"

# ---- 1. the wrapper, first and second run, the build folder given as the
# README writes it ("RECOGN_BUILD_DIR=build/mingw-x64 tools/idcard ...")
rc=0
out=$(RECOGN_BUILD_DIR=build/$name timeout 120 tools/idcard read --card sim/cards/resident.ini 2>"$scratch/err1") || rc=$?
expect_eq "first run: exit code" "$rc" 0
expect_eq "first run: standard error" "$(cat "$scratch/err1")" \
    "idcard: setting up the Wine prefix $prefix (first run only, some seconds)"
expect_eq "first run: name" "$(value_of Name "$out")" "林晓燕"
expect_eq "first run: address" "$(value_of Address "$out")" "浙江省杭州市西湖区文三路梧桐巷12号3单元502室"
[ -s "$scratch/photo.bmp" ] || fail "first run: no photo.bmp in the current folder"

rc=0
out=$(RECOGN_BUILD_DIR=build/$name timeout 120 tools/idcard watch --json --count 1 --card "$card" </dev/null \
      2>"$scratch/err2") || rc=$?
expect_eq "second run: exit code" "$rc" 0
expect_eq "second run: standard error" "$(cat "$scratch/err2")" \
    "idcard: waiting for a card on the reader (Ctrl+C ends the watch)"
expect_eq "second run: one JSON line" "$(grep -c '^{"kind":"resident","name":"林晓燕",' <<<"$out")" 1

# ---- 2. another code page: the warning, and GBK decoded all the same
rc=0
out=$(timeout 120 env WINEPREFIX="$prefix" WINEDEBUG=-all LC_ALL=C.UTF-8 \
      wine "$build_dir/bin/idcard.exe" read --card "$card" --photo other.bmp 2>"$scratch/err3") || rc=$?
expect_eq "code page 1252: exit code" "$rc" 0
expect_eq "code page 1252: lines on standard error" "$(wc -l <"$scratch/err3")" 1
grep -q '^idcard: the ANSI code page is 1252, not 936 (GBK)' "$scratch/err3" ||
    fail "code page 1252: no warning: $(cat "$scratch/err3")"
grep -q 'system locale for non-Unicode programs.*LC_ALL=zh_CN.UTF-8' "$scratch/err3" ||
    fail "code page 1252: the warning lacks the fix: $(cat "$scratch/err3")"
expect_eq "code page 1252: name" "$(value_of Name "$out")" "林晓燕"
expect_eq "code page 1252: issuing authority" "$(value_of 'Issuing authority' "$out")" "杭州市公安局西湖分局"

cd /
stop_server
checks_done "wine host: wrapper on a fresh prefix and code page 1252 as expected"
rm -rf "$scratch"
