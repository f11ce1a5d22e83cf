#!/usr/bin/env bash
# package_readme_test.sh - follows the package's own README as a new user
# would: unpacks the ZIP, runs its Linux commands (the ```sh block) as they
# stand, then, in a second copy, its Windows commands (the ```bat block)
# through Wine's cmd.exe, and checks that both read the sample cards with the
# right Chinese and that the Linux commands print nothing of Wine's on
# standard error.
# Each block starts by naming the architecture folder it takes (arch=x86,
# set arch=x86); the test gives it <arch>, the architecture of this build, so
# x64 runs the 64-bit idcard.exe of the ZIP under 64-bit Wine.
#
#   package_readme_test.sh <cpack> <build dir> <scratch dir> <arch> [<other architecture's build>]
set -euo pipefail
cpack=$1
build_dir=$2
scratch=$3
arch=$4
package_with=${5:-}

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The package takes the other architecture's files from its build.
if [ -n "$package_with" ] && [ ! -f "$package_with/bin/recogn.dll" ]; then
    echo "package_readme skipped: the other architecture's build, $package_with, is not built"
    exit 0
fi

# A server left on the prefix of an earlier run would serve the new prefix
# half made: stop it, and wait until it is gone, before removing the folder.
for old in "$scratch"/linux/*/wineprefix; do
    [ -d "$old" ] && { env WINEPREFIX="$old" wineserver -k >/dev/null 2>&1 || true;
                       env WINEPREFIX="$old" timeout 20 wineserver -w >/dev/null 2>&1 || true; }
done
rm -rf "$scratch"
mkdir -p "$scratch/zip"
"$cpack" --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$scratch/zip" >/dev/null
zip=$(ls "$scratch"/zip/*.zip)
top=$(basename "$zip" .zip)
unpack() {
    mkdir -p "$scratch/$1"
    (cd "$scratch/$1" && cmake -E tar xf "$zip")
    echo "$scratch/$1/$top"
}
# The lines of the README's first fenced block of language $1, its first
# line $3 (the architecture's) changed to $4.
block() {
    awk -v fence='```'"$1" -v first="$3" -v arch_line="$4" '
        $0 == fence { inside = 1; line = 0; next }
        inside && $0 == "```" { exit }
        inside && ++line == 1 {
            if (index($0, first) != 1) { print "README.md: the block does not start with " first > "/dev/stderr"; exit 1 }
            print arch_line substr($0, length(first) + 1); next
        }
        inside { print }' "$2/README.md"
}

# ---- Linux, under Wine
linux=$(unpack linux)
prefix=$linux/wineprefix
stop_server() {
    env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    env WINEPREFIX="$prefix" timeout 20 wineserver -w >/dev/null 2>&1 || true
}
trap stop_server EXIT
commands=$(block sh "$linux" "arch=x86" "arch=$arch")
[ -n "$commands" ] || fail "README.md has no sh block"
rc=0
out=$(cd "$linux" && env -u WINEPREFIX -u WINEDEBUG LC_ALL=C.UTF-8 timeout 240 bash -e -c "$commands" </dev/null \
      2>"$scratch/linux.err") || rc=$?
expect_eq "Linux commands: exit code" "$rc" 0
expect_in "Linux commands: resident card" "$out" "Name:                   林晓燕"
expect_in "Linux commands: foreign card" "$out" '{"kind":"foreign","english_name":"HOLLOWAY,MARGARET ANNE","english_name_part1":"HOLLOWAY",'
[ -s "$linux/photo.bmp" ] || fail "Linux commands: no photo.bmp"
# Nothing of Wine's: only the watch's line that it waits for its card.
expect_eq "Linux commands: standard error" "$(cat "$scratch/linux.err")" \
    "idcard: waiting for a card on the reader (Ctrl+C ends the watch)"

# ---- Windows, in Wine's command prompt (the prefix made above)
windows=$(unpack windows)
block bat "$windows" "set arch=x86" "set arch=$arch" | sed 's/$/\r/' >"$windows/readme.bat"
[ -s "$windows/readme.bat" ] || fail "README.md has no bat block"
rc=0
out=$(cd "$windows" && env WINEPREFIX="$prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 \
      timeout 120 wine cmd.exe /c readme.bat </dev/null 2>&1) || rc=$?
expect_eq "Windows commands: exit code" "$rc" 0
expect_in "Windows commands: resident card" "$out" "Name:                   林晓燕"
expect_in "Windows commands: foreign card" "$out" '{"kind":"foreign","english_name":"HOLLOWAY,MARGARET ANNE","english_name_part1":"HOLLOWAY",'

stop_server
checks_done "package README: its Linux and Windows commands read the sample cards with the $arch folder"
rm -rf "$scratch"
