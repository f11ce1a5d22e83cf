#!/usr/bin/env bash
# reproducible_test.sh - two builds of one commit give the same release, byte
# for byte: this suite's build and a fresh clone of the same sources in
# another, deeper folder (its release targets only, both architectures) each
# make the release (tools/release/release.sh, signed with the same key: this
# build's test certificate, given to the second as a real one would be), and
# every release file, and every file inside the ZIPs, is compared.
#
#   reproducible_test.sh <source dir> <build dir> <scratch dir> [<other architecture's build>]
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$3
package_with=${4:-}
source "$source_dir/tests/cli/checks.sh"

if [ -n "$package_with" ] && [ ! -f "$package_with/bin/recogn.dll" ]; then
    echo "release_reproducible skipped: the other architecture's build, $package_with, is not built"
    exit 0
fi
# Both releases are of one commit only when this build is: a build last
# configured before a commit carries that commit's time in every binary.
want_epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
built_epoch=$(sed -n 's/^set(CPACK_RECOGN_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
if [ "$built_epoch" != "$want_epoch" ]; then
    fail "$build_dir was configured at another commit (SOURCE_DATE_EPOCH $built_epoch, HEAD's $want_epoch): build it again"
    checks_done ""
fi
rm -rf "$scratch"
mkdir -p "$scratch"
jobs=${RECOGN_REPRO_JOBS:-4}

# The second tree: a clone of the commit, with this working tree's changes
# over it (none in CI's fresh clone), so both builds have the same sources.
clone=$scratch/elsewhere/a/deeper/folder/recogn
git clone --quiet --no-local "$source_dir" "$clone"
git -C "$clone" checkout --quiet --detach "$(git -C "$source_dir" rev-parse HEAD)"
(cd "$source_dir" && git ls-files -z -c -o -m --exclude-standard | xargs -0 -r sh -c '
    for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh | tar -c --null -T - -f -) | (cd "$clone" && tar -xf -)
(cd "$source_dir" && git ls-files -z -d) | (cd "$clone" && xargs -0 -r rm -f --)

for preset in mingw mingw-x64; do
    (cd "$clone" && cmake --preset "$preset" -DBUILD_TESTING=OFF >"$scratch/configure-$preset.log" 2>&1 &&
     cmake --build "build/$preset" -j "$jobs" >"$scratch/build-$preset.log" 2>&1) ||
        { tail -30 "$scratch/build-$preset.log" "$scratch/configure-$preset.log" 2>/dev/null;
          fail "the clone's $preset build failed"; checks_done ""; }
done

signing=$(sed -n 's/^RECOGN_TEST_SIGNING_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
bash "$source_dir/tools/release/release.sh" "$build_dir" "$scratch/first" >"$scratch/first.log" 2>&1 ||
    { cat "$scratch/first.log"; fail "release.sh failed on this build"; checks_done ""; }
RECOGN_SIGN_CERT=$signing/test-signer.pem RECOGN_SIGN_KEY=$signing/test-signer.key \
    bash "$clone/tools/release/release.sh" "$clone/build/mingw" "$scratch/second" >"$scratch/second.log" 2>&1 ||
    { cat "$scratch/second.log"; fail "release.sh failed on the clone's build"; checks_done ""; }

files=$(cd "$scratch/first" && ls | LC_ALL=C sort)
expect_eq "the clone's release files" "$(cd "$scratch/second" && ls | LC_ALL=C sort)" "$files"
for f in $files; do
    cmp -s "$scratch/first/$f" "$scratch/second/$f" || fail "$f differs between the two builds"
done
# Inside the ZIPs, to name what differs when the ZIPs do.
for which in first second; do
    mkdir -p "$scratch/$which-zip"
    (cd "$scratch/$which-zip" && cmake -E tar xf "$scratch/$which"/*.zip)
done
inner=$(cd "$scratch/first-zip" && find . -type f | LC_ALL=C sort)
[ -n "$inner" ] || fail "the ZIP is empty"
expect_eq "the clone's ZIP entries" "$(cd "$scratch/second-zip" && find . -type f | LC_ALL=C sort)" "$inner"
while IFS= read -r f; do
    cmp -s "$scratch/first-zip/$f" "$scratch/second-zip/$f" || fail "in the ZIP, $f differs between the two builds"
done <<<"$inner"
checks_done "release_reproducible: $(wc -w <<<"$files") release files and $(wc -l <<<"$inner") files in the ZIP identical from two folders"
