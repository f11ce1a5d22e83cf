#!/usr/bin/env bash
# setup.sh - prepares a Debian machine to build and test: the MinGW-w64 i686
# and x86_64 cross compilers, 32-bit and 64-bit Wine, llvm-dlltool and
# lld-link (Visual C++ import libraries), CMake, GoogleTest's sources, the header-only
# libraries (JSON, PNG writer, Boost.Beast), Node.js and Chromium for the
# service's tests (with a Chinese font for its screenshots), clang with its
# sanitizer and libFuzzer runtimes (the native checks of tools/check_native.sh)
# and the zh_CN.UTF-8
# locale (under which Wine's ANSI code page is 936, GBK). Idempotent: what is
# there already is skipped. Runs as root, or through sudo.
set -euo pipefail

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 cmake make locales googletest
          nlohmann-json3-dev libstb-dev libboost-dev chromium fonts-wqy-microhei clang libclang-rt-14-dev
          llvm lld)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js 18 or newer with npm may come from elsewhere (nodesource, nvm):
# Debian's packages only when there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The -posix thread model: GoogleTest needs std::mutex and std::thread.
for tool in i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix \
            x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "setup: $tool is missing after the install" >&2; exit 1; }
done

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
