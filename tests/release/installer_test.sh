#!/usr/bin/env bash
# installer_test.sh - the per-user installer as IT rolls it out, headless
# under Wine in a fresh prefix: silent installs with each switch (the
# simulated reader with origins and a port; the maker's libraries of one
# bitness with the log-on start off), the files, the uninstall entry and
# the Run value (wine reg query), the settings file; the service answering
# /v1/status after the Run value's command line is run as Windows runs it;
# an upgrade over an older build that keeps the settings and stops the
# running service; uninstalls that leave nothing (what remains is listed:
# it must be empty), or only the settings when asked; and the maker's
# libraries of the wrong bitness, or none, refused with their exit codes
# and messages.
#
#   installer_test.sh <source dir> <build dir> <scratch dir> <version> [<other architecture's build>]
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$3
version=$4
package_with=${5:-}
source "$source_dir/tests/cli/checks.sh"

if [ -n "$package_with" ] && [ ! -f "$package_with/bin/recogn.dll" ]; then
    echo "installer skipped: the other architecture's build, $package_with, is not built"
    exit 0
fi
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=zh_CN.UTF-8
stop_server() {
    wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
}
[ -d "$WINEPREFIX" ] && stop_server
rm -rf "$scratch"
mkdir -p "$scratch"
trap stop_server EXIT

# The release, and an older build of the installer from the same files.
bash "$source_dir/tools/release/release.sh" "$build_dir" "$scratch/release" >"$scratch/release.log" 2>&1 ||
    { cat "$scratch/release.log"; fail "release.sh failed"; checks_done ""; }
setup=$scratch/release/recogn-$version-setup.exe
mkdir -p "$scratch/stage"
(cd "$scratch/stage" && cmake -E tar xf "$scratch/release/recogn-$version-windows.zip")
stage=$scratch/stage/recogn-$version-windows
old_setup=$scratch/recogn-0.9.0-setup.exe
SOURCE_DATE_EPOCH=$(sed -n 's/^set(CPACK_RECOGN_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake") \
RECOGN_TEST_SIGNING_DIR=$(sed -n 's/^RECOGN_TEST_SIGNING_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt") \
    bash "$source_dir/tools/release/installer.sh" "$stage" 0.9.0 "$old_setup"
ca=$(sed -n 's/^RECOGN_TEST_SIGNING_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")/test-ca.pem

wine wineboot -i >/dev/null 2>&1
wineserver -w
local_app_data=$(winepath -u "$(wine cmd.exe /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
windows_local_app_data=$(wine cmd.exe /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
install_dir=$local_app_data/Programs/recogn
windows_install_dir="$windows_local_app_data\\Programs\\recogn"
settings=$local_app_data/recogn/settings.ini
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\recogn'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# reg_value <key> <name>: the value's data, "" when there is none.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}
# windows_command <command line>: runs a Windows command line as it stands
# (from a batch file: Wine's own argument passing would escape its quotes),
# with its exit code.
windows_command() {
    printf '%s\r\nexit /b %%ERRORLEVEL%%\r\n' "$1" >"$scratch/command.bat"
    wine cmd.exe /c "$(winepath -w "$scratch/command.bat")" </dev/null >/dev/null 2>&1
}
# install <what> <expected exit code> <setup> [<switches as on a Windows command line>]
install() {
    local what=$1 expected=$2 exe=$3 switches=${4:-} rc=0
    windows_command "\"$(winepath -w "$exe")\" /S $switches" || rc=$?
    expect_eq "$what: installer exit code" "$rc" "$expected"
}
# What remains of an installation: files under the two folders, the keys.
remains() {
    find "$install_dir" "$local_app_data/recogn" 2>/dev/null | sed "s|^$local_app_data/||" || true
    [ -n "$(reg_value "$uninstall_key" DisplayName)" ] && echo "registry: $uninstall_key"
    [ -n "$(reg_value "$run_key" recogn)" ] && echo "registry: $run_key recogn"
    return 0
}
# uninstall <what> [switches]: the uninstall entry's QuietUninstallString
# as a deployment tool runs it, with the switches after it; the copy it
# starts from the temp folder is waited for.
uninstall() {
    local what=$1 quiet
    shift
    quiet=$(reg_value "$uninstall_key" QuietUninstallString)
    [ -n "$quiet" ] || { fail "$what: no QuietUninstallString"; return; }
    windows_command "$quiet $*" || fail "$what: the uninstaller failed"
    wineserver -w
}
free_port() {
    node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}
status_of() {  # status_of <port>: the HTTP status of GET /v1/status with the user's token
    local token
    token=$(cat "$local_app_data/recogn/idcard-serve.token" 2>/dev/null || true)
    curl -s -o "$scratch/status.json" -w '%{http_code}' -m 5 -H "Authorization: Bearer $token" \
        "http://127.0.0.1:$1/v1/status" || true
}
# run_logon: the Run value's command line, started as Windows starts it at
# log-on (no console, its own process), in the background.
run_logon() {
    local command
    command=$(reg_value "$run_key" recogn)
    [ -n "$command" ] || { fail "no Run value to start"; return; }
    printf 'start "" /b %s\r\n' "$command" >"$scratch/logon.bat"
    wine cmd.exe /c "$(winepath -w "$scratch/logon.bat")" </dev/null >"$scratch/logon.log" 2>&1 &
}

# ---- 1. The simulated reader, allowed origins, a port; the log-on start on.
port=$(free_port)
install "simulator" 0 "$setup" "/SIMULATOR /PORT=$port /ORIGINS=\"https://his.example.org HTTP://LOCALHOST:8080\""
for f in x86/idcard.exe x86/recogn.dll x86/qx.dll x64/idcard.exe x64/recogn.dll x64/qx.dll \
         x64/trendcote.dll x64/WltRS.dll x64/simcard.ini uninstall.exe; do
    [ -f "$install_dir/$f" ] || fail "simulator: $f not installed"
done
for f in x86/trendcote.dll x86/WltRS.dll; do
    [ ! -e "$install_dir/$f" ] || fail "simulator: $f installed beside the service of the other bitness"
done
cmp -s "$install_dir/x64/trendcote.dll" "$stage/x64/simulator/trendcote.dll" || fail "simulator: not the 64-bit simulated reader"
expect_eq "settings file" "$(tr -d '\r' <"$settings")" "[serve]
port=$port
allow_origins=https://his.example.org http://localhost:8080
logon_start=1

[desk]
service=$windows_install_dir\\x64\\idcard.exe"
expect_eq "uninstall entry: version" "$(reg_value "$uninstall_key" DisplayVersion)" "$version"
expect_eq "uninstall entry: folder" "$(reg_value "$uninstall_key" InstallLocation)" "$windows_install_dir"
expect_eq "uninstall entry: quiet" "$(reg_value "$uninstall_key" QuietUninstallString)" \
    "\"$windows_install_dir\\uninstall.exe\" /S"
expect_in "Run value" "$(reg_value "$run_key" recogn)" "$windows_install_dir\\"
out=$(osslsigncode verify -CAfile "$ca" -in "$install_dir/uninstall.exe" 2>&1) || true
expect_in "the uninstaller's signature" "$out" "Signature verification: ok"
expect_eq "the uninstaller's version" \
    "$(strings -a -el "$install_dir/uninstall.exe" | awk '/^ProductVersion$/ { getline; print; exit }')" "$version"

run_logon
code=000
for _ in $(seq 1 100); do
    code=$(status_of "$port")
    [ "$code" = 200 ] && break
    sleep 0.2
done
expect_eq "the service after the log-on start: /v1/status" "$code" 200
expect_in "the service reads the simulated card's reader" "$(cat "$scratch/status.json" 2>/dev/null)" '"found":true'

# ---- 2. Uninstall while the service runs: it is stopped, nothing remains.
uninstall "uninstall"
expect_eq "the service after the uninstall: /v1/status" "$(status_of "$port")" 000
expect_eq "what remains after the uninstall" "$(remains)" ""

# ---- 3. The maker's libraries (here: the 32-bit simulated ones standing in),
# log-on start off; uninstall keeping the settings.
vendor=$scratch/maker
mkdir -p "$vendor"
cp "$stage/x86/simulator/trendcote.dll" "$stage/x86/simulator/WltRS.dll" "$vendor/"
install "maker's 32-bit libraries" 0 "$setup" "/VENDOR=\"$(winepath -w "$vendor")\" /NOLOGONSTART"
cmp -s "$install_dir/x86/trendcote.dll" "$vendor/trendcote.dll" || fail "maker's libraries: not copied beside the x86 service"
[ ! -e "$install_dir/x64/trendcote.dll" ] || fail "maker's libraries: copied beside the x64 service"
expect_in "maker's libraries: settings" "$(tr -d '\r' <"$settings")" "logon_start=0"
expect_in "maker's libraries: settings" "$(tr -d '\r' <"$settings")" "service=$windows_install_dir\\x86\\idcard.exe"
expect_eq "maker's libraries: no Run value" "$(reg_value "$run_key" recogn)" ""
uninstall "uninstall keeping the settings" /KEEPSETTINGS
expect_eq "what remains when the settings are kept" "$(remains)" "recogn
recogn/settings.ini"
rm -rf "$local_app_data/recogn"

# ---- 4. Upgrade over an older build: the settings stay (also what was
# changed after the install), the running service is stopped first.
port=$(free_port)
install "older build" 0 "$old_setup" "/SIMULATOR /PORT=$port /ORIGINS=\"https://old.example\""
expect_eq "older build: version" "$(reg_value "$uninstall_key" DisplayVersion)" 0.9.0
wine "$install_dir/x86/idcard.exe" settings "serve.allow_origins=https://his.example.org https://lab.example.org" \
    >/dev/null 2>&1 || fail "changing the settings after the install"
printf '; a line of my own\r\n' >>"$settings"
run_logon
for _ in $(seq 1 100); do [ "$(status_of "$port")" = 200 ] && break; sleep 0.2; done
expect_eq "older build's service: /v1/status" "$(status_of "$port")" 200
install "upgrade" 0 "$setup"
expect_eq "upgrade: version" "$(reg_value "$uninstall_key" DisplayVersion)" "$version"
expect_eq "upgrade: the old service stopped" "$(status_of "$port")" 000
cmp -s "$install_dir/x64/idcard.exe" "$stage/x64/bin/idcard.exe" || fail "upgrade: idcard.exe not replaced"
[ -f "$install_dir/x64/trendcote.dll" ] || fail "upgrade: the simulated reader is gone"
expect_eq "upgrade: settings kept" "$(tr -d '\r' <"$settings")" "[serve]
port=$port
allow_origins=https://his.example.org https://lab.example.org
logon_start=1

[desk]
service=$windows_install_dir\\x64\\idcard.exe
; a line of my own"
# The log-on start runs the desk program where the package has it (which
# takes the port from the settings file), else the service with the port.
if [ -f "$stage/x86/bin/idcard-tray.exe" ]; then
    expect_in "upgrade: Run value" "$(reg_value "$run_key" recogn)" "idcard-tray.exe"
else
    expect_in "upgrade: Run value with the kept settings" "$(reg_value "$run_key" recogn)" "$port"
fi
# The uninstaller run in place (as a tool that waits for its exit code
# runs it) while the service runs: it ends the service, not itself.
run_logon
for _ in $(seq 1 100); do [ "$(status_of "$port")" = 200 ] && break; sleep 0.2; done
expect_eq "upgraded service: /v1/status" "$(status_of "$port")" 200
rc=0
windows_command "\"$windows_install_dir\\uninstall.exe\" /S _?=$windows_install_dir" || rc=$?
expect_eq "uninstall in place: exit code" "$rc" 0
expect_eq "uninstall in place: the service stopped" "$(status_of "$port")" 000
expect_eq "what remains after the uninstall in place" "$(remains)" "Programs/recogn
Programs/recogn/uninstall.exe"
rm -rf "$install_dir"

# ---- 5. Refusals: nothing is installed, the exit code says why.
wrong=$scratch/mixed
mkdir -p "$wrong" "$scratch/empty"
cp "$stage/x86/simulator/trendcote.dll" "$wrong/"
cp "$stage/x64/simulator/WltRS.dll" "$wrong/"
install "libraries of two bitnesses" 4 "$setup" "/VENDOR=\"$(winepath -w "$wrong")\""
install "a folder without the maker's libraries" 3 "$setup" "/VENDOR=\"$(winepath -w "$scratch/empty")\""
install "no folder at all" 3 "$setup" '/VENDOR=C:\no\such\folder'
install "neither /VENDOR= nor /SIMULATOR" 2 "$setup"
install "'*' as an origin" 2 "$setup" "/SIMULATOR /ORIGINS=*"
install "a bad port" 2 "$setup" "/SIMULATOR /PORT=70000"
expect_eq "what the refused installs left" "$(remains)" ""
# The messages behind those codes, as idcard.exe vendor-check gives them.
rc=0; out=$(wine "$stage/x86/bin/idcard.exe" vendor-check "$(winepath -w "$wrong")" 2>&1) || rc=$?
expect_eq "vendor-check, two bitnesses: exit code" "$rc" 11
expect_in "vendor-check, two bitnesses" "$out" "trendcote.dll in $(winepath -w "$wrong") is 32-bit and WltRS.dll 64-bit"
rc=0; out=$(wine "$stage/x86/bin/idcard.exe" vendor-check "$(winepath -w "$scratch/empty")" 2>&1) || rc=$?
expect_eq "vendor-check, no libraries: exit code" "$rc" 3
expect_in "vendor-check, no libraries" "$out" "trendcote.dll is missing in"
rc=0; out=$(wine "$stage/x86/bin/idcard.exe" vendor-check "$(winepath -w "$stage/x64/simulator")" 2>&1) || rc=$?
expect_eq "vendor-check, 64-bit libraries from the 32-bit idcard.exe: exit code" "$rc" 0
expect_in "vendor-check, 64-bit libraries from the 32-bit idcard.exe" "$out" "x64: trendcote.dll and WltRS.dll in"

checks_done "installer: silent installs with each switch, log-on start, upgrade, uninstalls and refusals as documented"
# Passed: the prefix (over a gigabyte) goes; a failed run keeps it to look into.
stop_server
rm -rf "$WINEPREFIX"
