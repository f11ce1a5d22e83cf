#!/usr/bin/env bash
# package_examples_test.sh - follows the package README's "Trying the local
# service and the examples" on Linux as a new user would: unpacks the ZIP,
# makes try/ with the README's first commands, starts the service with its
# command (on a free port rather than 17600, which may be taken on a shared
# machine), then runs its example commands in a shell of their own with only
# WINEPREFIX set as the README says, so that each program finds the token
# file by itself. The README's first block names the architecture folder it
# takes (arch=x86); the test gives it <arch>, this build's. Skipped (exit 77)
# when Python, Java or Mono is missing, or the other architecture's build,
# whose files the package holds too, is not built.
#
#   package_examples_test.sh <cpack> <build dir> <scratch dir> <arch> [<other architecture's build>]
set -euo pipefail
cpack=$1
build_dir=$2
scratch=$3
arch=$4
package_with=${5:-}

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if [ -n "$package_with" ] && [ ! -f "$package_with/bin/recogn.dll" ]; then
    echo "SKIPPED: the other architecture's build, $package_with, is not built"
    exit 77
fi

for tool in python3 java mcs mono; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (tools/setup.sh installs it)"; exit 77; }
done

prefix=$scratch/pkg/wineprefix
stop_server() {
    [ -d "$prefix" ] || return 0
    env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    env WINEPREFIX="$prefix" timeout 20 wineserver -w >/dev/null 2>&1 || true
}
# A server left by an earlier run goes before its folder does.
stop_server
rm -rf "$scratch"
mkdir -p "$scratch/zip"
"$cpack" --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$scratch/zip" >/dev/null
zip=$(ls "$scratch"/zip/*.zip)
mkdir -p "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
mv "$scratch/unpacked/$(basename "$zip" .zip)" "$scratch/pkg"
pkg=$scratch/pkg
service_pid=
cleanup() {
    [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
    stop_server
}
trap cleanup EXIT

# The lines of the <n>th fenced block of language <lang> of README.md, from
# the heading <heading> on: block <lang> <n> [heading]
block() {
    awk -v fence='```'"$1" -v n="$2" -v heading="${3:-}" '
        heading != "" && !started { if ($0 == heading) started = 1; next }
        $0 == fence { if (++seen == n) inside = 1; next }
        inside && $0 == "```" { exit }
        inside { print }' "$pkg/README.md"
}
section="## Trying the local service and the examples"
setup=$(block sh 1 | sed '1s/^arch=x86$/arch='"$arch"'/')
service=$(block sh 1 "$section")
examples=$(block sh 2 "$section")
[ -n "$setup" ] && [ -n "$service" ] && [ -n "$examples" ] || fail "README.md lacks the blocks of \"$section\""
checks_done_early() { [ "$failures" -eq 0 ] || checks_done ""; }
checks_done_early

clean_env=(env -u WINEPREFIX -u WINEDEBUG -u IDCARD_TOKEN -u IDCARD_SERVE LC_ALL=C.UTF-8)
rc=0
(cd "$pkg" && "${clean_env[@]}" timeout 240 bash -e -c "$setup" </dev/null >"$scratch/setup.out" 2>&1) || rc=$?
expect_eq "the README's first commands: exit code" "$rc" 0
checks_done_early

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$pkg" && exec "${clean_env[@]}" bash -e -c "${service/ serve / serve --port $port }" </dev/null \
    >"$scratch/service.out" 2>&1) &
service_pid=$!
for _ in $(seq 600); do
    grep -q "listening on http://127.0.0.1:$port/" "$scratch/service.out" && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "listening on http://127.0.0.1:$port/" "$scratch/service.out" ||
    { fail "the service did not start:"$'\n'"$(cat "$scratch/service.out")"; checks_done ""; }

rc=0
out=$(cd "$pkg" && "${clean_env[@]}" IDCARD_SERVE=http://127.0.0.1:$port timeout 240 bash -e -c "$examples" \
      </dev/null 2>"$scratch/examples.err") || rc=$?
expect_eq "the example commands: exit code" "$rc" 0
expect_eq "Python and C#: the card's kind and holder" "$(grep -c '^resident 林晓燕$' <<<"$out")" 2
expect_in "Java: the answer" "$out" '200 {"card":{"kind":"resident","name":"林晓燕"'
[ -s "$pkg/photo.png" ] || fail "C#: no photo.png"
[ ! -s "$scratch/examples.err" ] || fail "the examples wrote to standard error:"$'\n'"$(cat "$scratch/examples.err")"

# The service ends through its stop endpoint, with the token of its file.
token=$(cat "$prefix"/drive_c/users/*/AppData/Local/recogn/idcard-serve.token)
python3 - "$port" "$token" <<'PY'
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/v1/stop", method="POST",
                       headers={"Authorization": "Bearer " + sys.argv[2]}), timeout=30).read()
PY
rc=0
wait "$service_pid" || rc=$?
service_pid=
expect_eq "the service: exit code after POST /v1/stop" "$rc" 0

stop_server
checks_done "package README: the service from the package, and the Python, Java and C# examples against it"
rm -rf "$scratch"
