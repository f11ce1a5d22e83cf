#!/usr/bin/env bash
# setup.sh - prepares a Debian machine to build and test: the MinGW-w64 i686
# and x86_64 cross compilers, 32-bit and 64-bit Wine, llvm-dlltool and
# lld-link (Visual C++ import libraries), CMake, GoogleTest's sources, the
# header-only libraries (JSON, PNG reader and writer, Boost.Beast), Node.js with
# npm, Chromium and Firefox ESR for the service's tests (with Chinese fonts for
# their screenshots, one of them with CJK Extension A, such as the 䶮 of a
# permit's name), Python, a JDK and Mono for the service's per-language
# examples, Xvfb and xdotool for the desk program's test (a Wine desktop on a
# virtual X server, a right click on its icon), clang with its sanitizer and
# libFuzzer runtimes (the native checks of tools/check_native.sh), NSIS,
# osslsigncode and openssl for the release (the installer, its signatures and
# the test certificate; openssl also makes the browser tests' sites'
# certificate), curl for the installer's test, and the zh_CN.UTF-8 locale
# (under which Wine's ANSI code page is 936, GBK). Nothing from npm: the tests' Node.js packages are
# tools/node_packages.sh's (tools/test.sh runs it). Idempotent: what is there
# already is skipped. Runs as root, or through sudo. It prints its own steps;
# apt's output goes to build/setup.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=$root/build/setup.log

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Runs a step with its output in the log; on failure, shows the log's end.
logged() {
    if ! "$@" >>"$log" 2>&1; then
        echo "setup: failed: $*; its last lines:" >&2
        tail -n 20 "$log" >&2
        echo "setup: the whole output is in $log" >&2
        exit 1
    fi
}

packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 cmake make locales googletest
          nlohmann-json3-dev libstb-dev libboost-dev chromium firefox-esr fonts-wqy-microhei fonts-wqy-zenhei
          clang libclang-rt-14-dev
          python3 default-jdk-headless mono-mcs mono-runtime libmono-system-net-http4.0-cil
          libmono-system-runtime-serialization4.0-cil llvm lld nsis osslsigncode openssl curl xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js 18 or newer with npm may come from elsewhere (nodesource, nvm):
# Debian's packages (Node.js 18 on Debian 12) only when there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

locale_needed=false
locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' || locale_needed=true

if [ ${#missing[@]} -eq 0 ] && [ "$locale_needed" = false ]; then
    echo "setup: every package is installed"
    exit 0
fi
mkdir -p "$root/build"
echo "setup: $(date -u '+%F %T') UTC" >"$log"
echo "setup: apt's output goes to $log"

if [ ${#missing[@]} -gt 0 ]; then
    apt_install=(env DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=900
                 --no-install-recommends)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    echo "setup: updating Debian's package lists (apt-get update)"
    logged as_root apt-get update
    # apt's own figures for what the install brings, from its question
    # answered "no".
    plan=$(as_root "${apt_install[@]}" --assume-no "${missing[@]}" 2>&1 || true)
    echo "$plan" >>"$log"
    fetch=$(sed -n 's/^Need to get \([0-9.,]* [kMG]\?B\).*/\1/p' <<<"$plan")
    disk=$(sed -n 's/^After this operation, \([0-9.,]* [kMG]\?B\) .*/\1/p' <<<"$plan")
    count=$(sed -n 's/.* \([0-9]*\) newly installed.*/\1/p' <<<"$plan")
    echo "setup: installing ${#missing[@]} packages with their dependencies (${count:-some} Debian packages in" \
         "all: ${fetch:-an unknown size} to download, ${disk:-an unknown size} on disk): ${missing[*]}"
    echo "setup: on a fresh machine this is the long step (some minutes: the download, then unpacking)"
    start=$SECONDS
    logged as_root "${apt_install[@]}" -y "${missing[@]}"
    echo "setup: installed in $((SECONDS - start)) s"
fi

# The -posix thread model: GoogleTest needs std::mutex and std::thread.
for tool in i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix \
            x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "setup: $tool is missing after the install" >&2; exit 1; }
done

if [ "$locale_needed" = true ]; then
    echo "setup: making the zh_CN.UTF-8 locale"
    logged as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# The browser tests' screenshots show every character of the sample cards.
fc-list ':charset=4dae' family | grep -q . ||
    { echo "setup: no font with CJK Extension A (U+4DAE) after the install" >&2; exit 1; }
echo "setup: done"
