#!/usr/bin/env bash
# fresh_debian.sh - the README's first commands on a fresh Debian 12, as a new
# user runs them: debootstraps bookworm into build/fresh-debian/root (a new
# one each run), makes a plain user "newcomer" who may use sudo, clones this
# repository's current branch into the user's home and runs, as that user,
# "bash tools/demo.sh" and then "bash tools/test.sh" (extra arguments go to
# test.sh). Prints each command's output and how long it took; a summary
# goes to build/fresh-debian/summary.txt. Needs root (debootstrap, chroot,
# mounts) and Debian's mirror; the chroot's mounts are undone at the end, and
# its root (about 11 GB once both suites have run) stays for a look until
# the next run replaces it.
#
#   sudo bash tools/fresh_debian.sh                  # the whole first run, both suites
#   sudo bash tools/fresh_debian.sh -R wine_host     # test.sh with one test only
#
# The mirror is the one this machine's apt uses (FRESH_MIRROR and
# FRESH_SECURITY_MIRROR override it); the local certificate authorities of
# /usr/local/share/ca-certificates are copied in, as a machine of this network
# would have them, since npm's HTTPS needs them where this machine's does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh_debian.sh: run as root (debootstrap and chroot need it)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh_debian.sh: debootstrap is missing (apt-get install debootstrap)" >&2; exit 1; }

work=$root/build/fresh-debian
chroot_dir=$work/root
user=newcomer
branch=$(git -C "$root" rev-parse --abbrev-ref HEAD)
summary=$work/summary.txt

# The URIs of this machine's apt source for a suite (deb822 or one-line form).
mirror_of() {
    local suite=$1 found files=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && files+=("$f")
    done
    found=$(awk -v suite="$suite" '
        /^URIs:/ { uris = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) print uris }
        /^deb / { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) { if ($(i + 1) == suite) print $i; break } }
        ' "${files[@]}" | head -n 1)
    echo "$found"
}
mirror=${FRESH_MIRROR:-$(mirror_of bookworm)}
security=${FRESH_SECURITY_MIRROR:-$(mirror_of bookworm-security)}
[ -n "$mirror" ] || { echo "fresh_debian.sh: no apt source for bookworm here; set FRESH_MIRROR" >&2; exit 1; }
[ -n "$security" ] || { echo "fresh_debian.sh: no apt source for bookworm-security here; set FRESH_SECURITY_MIRROR" >&2; exit 1; }

mounted=()
undo_mounts() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
    mounted=()
}
trap undo_mounts EXIT

# A fresh root each run; the downloaded base packages are kept for the next.
undo_mounts
for m in $(awk -v d="$chroot_dir" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r); do umount -l "$m"; done
rm -rf "$chroot_dir"
mkdir -p "$chroot_dir" "$work/cache"
: >"$summary"
note() { echo "fresh_debian.sh: $*" | tee -a "$summary"; }

note "debootstrap bookworm into $chroot_dir (the base system; its output goes to $work/debootstrap.log)"
start=$SECONDS
if ! debootstrap --cache-dir="$work/cache" --include=sudo,git,ca-certificates bookworm "$chroot_dir" "$mirror" \
        >"$work/debootstrap.log" 2>&1; then
    tail -n 20 "$work/debootstrap.log" >&2
    exit 1
fi
note "base system made in $((SECONDS - start)) s"

# What the Debian installer leaves: main, updates and security.
cat >"$chroot_dir/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
# What the installer sets and debootstrap does not: the machine's name in
# /etc/hosts (sudo looks it up) and a UTF-8 locale for logins (a login
# without one runs Java and others in ASCII).
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$chroot_dir/etc/hosts"
echo "LANG=C.UTF-8" >"$chroot_dir/etc/default/locale"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$chroot_dir/usr/local/share/ca-certificates/"
    chroot "$chroot_dir" update-ca-certificates >/dev/null 2>&1
fi
for m in proc sys dev dev/pts; do
    case $m in
        proc) mount -t proc proc "$chroot_dir/proc" ;;
        sys) mount -t sysfs sys "$chroot_dir/sys" ;;
        dev) mount --bind /dev "$chroot_dir/dev" ;;
        dev/pts) mount -t devpts devpts "$chroot_dir/dev/pts" ;;
    esac
    mounted+=("$chroot_dir/$m")
done

# A plain user in the sudo group; sudo asks no password (no one is there to
# type it).
chroot "$chroot_dir" useradd --create-home --shell /bin/bash --groups sudo "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$chroot_dir/etc/sudoers.d/$user"
chmod 0440 "$chroot_dir/etc/sudoers.d/$user"

# This branch as a clone would have it: committed work only.
git -C "$root" bundle create "$chroot_dir/tmp/recogn.bundle" "$branch" >/dev/null 2>&1
chmod 0644 "$chroot_dir/tmp/recogn.bundle"
# A login shell of the user, with the locale a login there gets.
as_user() {
    env -i LANG=C.UTF-8 "$(command -v chroot)" "$chroot_dir" /usr/sbin/runuser -l -w LANG "$user" -c "$1"
}
as_user "git clone --quiet --branch '$branch' /tmp/recogn.bundle recogn"
note "cloned $branch at $(git -C "$root" rev-parse --short "$branch") into /home/$user/recogn as $user"

failed=0
run_step() {
    local name=$1 command=$2 rc=0
    note "as $user in ~/recogn: $command"
    start=$SECONDS
    as_user "cd recogn && $command" 2>&1 | tee "$work/$name.out" || rc=$?
    note "$command: exit code $rc, $((SECONDS - start)) s"
    [ "$rc" -eq 0 ] || failed=1
}
run_step demo "bash tools/demo.sh"
test_command="bash tools/test.sh"
[ $# -eq 0 ] || test_command+=" $(printf '%q ' "$@")"
run_step test "$test_command"
note "node: $(as_user 'node --version' 2>&1)"
cat "$summary"
exit "$failed"
