#!/usr/bin/env bash
# release.sh - the release files from a built pair of builds (the mingw
# preset's folder, whose package takes the mingw-x64 build's files too):
#   recogn-<version>-windows.zip   both architectures (cpack: signed binaries,
#                                  the commit's file times)
#   recogn-<version>-setup.exe     the per-user installer (installer/), signed,
#                                  its uninstaller signed too
#   recogn-<version>.cdx.json      the CycloneDX SBOM (sbom.py)
#   SHA256SUMS                     the SHA-256 of the three, as sha256sum prints
# Two runs on builds of one commit, in any folders, give the same bytes
# (tests/release/reproducible_test.sh checks it), signed with the same key.
#
#   release.sh <build dir> <output dir>
#
# Signing: RECOGN_SIGN_CERT and RECOGN_SIGN_KEY (sign.sh), else the build's
# test certificate.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
epoch=$(sed -n 's/^set(CPACK_RECOGN_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
signing_dir=$(cache_value RECOGN_TEST_SIGNING_DIR)
include_root=$(cache_value RECOGN_THIRD_PARTY_ROOT)
[ -n "$version" ] && [ -n "$epoch" ] || { echo "release.sh: $build has no CPack configuration" >&2; exit 1; }
# Both architectures' builds must be of one configure's commit: a build
# configured at an earlier commit has that commit's time in its binaries.
with=$(cache_value RECOGN_PACKAGE_WITH)
if [ -n "$with" ] && [ -f "$with/CPackConfig.cmake" ]; then
    other=$(sed -n 's/^set(CPACK_RECOGN_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "$with/CPackConfig.cmake")
    if [ "$other" != "$epoch" ]; then
        echo "release.sh: $build and $with were configured at different commits (SOURCE_DATE_EPOCH $epoch and" \
             "$other): configure and build both again (tools/package.sh does)" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH=$epoch RECOGN_TEST_SIGNING_DIR=$signing_dir

name=recogn-$version
# The unpacked ZIP, the installer's and the SBOM's input; removed at the end.
stage_root=$(mktemp -d "$build/release-stage.XXXXXX")
trap 'rm -rf "$stage_root"' EXIT
rm -rf "$out/.cpack" "$out/$name-windows.zip" "$out/$name-setup.exe" "$out/$name.cdx.json" \
       "$out/SHA256SUMS"

# cpack stages the files (signed, with the commit's time: release_stage.cmake).
log=$stage_root/cpack.log
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out/.cpack" >"$log" 2>&1 ||
    { tail -20 "$log" >&2; echo "release.sh: cpack failed (log: $log)" >&2; exit 1; }
(cd "$stage_root" && cmake -E tar xf "$out/.cpack/$name-windows.zip")
rm -rf "$out/.cpack"
stage=$stage_root/$name-windows
# cpack packs in the order the file system lists the files, with the files'
# access and change times; the release ZIP holds them sorted by name, with
# the commit's time and nothing else that a build or a clock could change.
python3 "$here/make_zip.py" "$out/$name-windows.zip" "$stage" "$epoch"

python3 "$here/sbom.py" --root "$stage" --version "$version" --epoch "$epoch" --include-root "$include_root" \
    --out "$out/$name.cdx.json"

if [ -f "$root/installer/recogn.nsi" ]; then
    bash "$here/installer.sh" "$stage" "$version" "$out/$name-setup.exe"
fi

(cd "$out" && sha256sum -- "$name-windows.zip" $( [ -f "$name-setup.exe" ] && echo "$name-setup.exe") \
     "$name.cdx.json" >SHA256SUMS)
echo "release.sh: $out:"
(cd "$out" && ls -l -- "$name"* SHA256SUMS | awk '{print "  " $5 "\t" $NF}')
