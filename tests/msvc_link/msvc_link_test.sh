#!/usr/bin/env bash
# msvc_link_test.sh - checks the Visual C++ import library recogn.lib the way
# its users take it: it names exactly the seven functions, and host.c, built
# by clang in MSVC mode and linked by lld-link against it, loads this build's
# recogn.dll under Wine and calls all seven, the callback included.
#
#   msvc_link_test.sh <x86|x64> <build dir> <source dir> <scratch dir> <wine_run.sh>
set -euo pipefail
arch=$1
build_dir=$2
source_dir=$3
scratch=$4
wine_run=$5

source "$source_dir/tests/cli/checks.sh"
here=$source_dir/tests/msvc_link
case "$arch" in
    x86) target=i686-pc-windows-msvc; machine=x86; dlltool_machine=i386; import_prefix=__imp__ ;;
    x64) target=x86_64-pc-windows-msvc; machine=x64; dlltool_machine=i386:x86-64; import_prefix=__imp_ ;;
    *) echo "msvc_link_test.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
lib=$build_dir/lib/recogn.lib
[ -f "$lib" ] || { echo "msvc_link_test.sh: $lib is not built" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# ---- the import library names the seven functions, and nothing else
imports=$(llvm-nm "$lib" | sed -n "s/^.* T ${import_prefix}\\([A-Za-z]*\\)\$/\\1/p" | sort | tr '\n' ' ')
expect_eq "recogn.lib: imported functions" "$imports" \
    "DeinitIdCard DiscernIdCard GetIdCardData GetIdCardPhoto InitIdCard ReadIdCard StopIdCardDiscern "

# ---- a host linked against it
# kernel32.def names the 32-bit stdcall symbols; x64 has no decoration.
if [ "$arch" = x64 ]; then
    sed 's/@[0-9]*$//' "$here/kernel32.def" >kernel32.def
else
    cp "$here/kernel32.def" kernel32.def
fi
llvm-dlltool -m "$dlltool_machine" -k -d kernel32.def -l kernel32.lib
clang --target="$target" -ffreestanding -O1 -Wall -Wextra -Werror \
    -I "$here/include" -I "$source_dir/include" -c "$here/host.c" -o host.obj
lld-link /nologo /machine:"$machine" /subsystem:console /entry:hostMain /nodefaultlib \
    host.obj "$lib" kernel32.lib /out:host.exe
for file in recogn.dll qx.dll trendcote.dll WltRS.dll; do
    cp "$build_dir/bin/$file" .
done

rc=0
out=$(RECOGN_SIM_CARD="Z:$source_dir/sim/cards/resident.ini" timeout 60 "$wine_run" host.exe </dev/null 2>&1) || rc=$?
out=${out//$'\r'/}
expect_eq "host: exit code" "$rc" 0
expect_eq "host: its steps" "$out" "init 0
read 0
number 330106198806140026
photo 1
discern 0
stop 0
callback userData 4711
deinit 0"

checks_done "recogn.lib ($arch): seven imports, and a host linked by lld-link against it reads the card"
cd /
rm -rf "$scratch"
