#!/usr/bin/env bash
# installer.sh - the per-user installer (installer/recogn.nsi) from an
# unpacked release, with Debian's makensis; the installer and its
# uninstaller signed by sign.sh as makensis writes them. The payload's file
# times are the release's (the commit's), so the same inputs give the same
# bytes.
#
#   installer.sh <unpacked release folder> <version> <output .exe>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
stage=$1
version=$2
output=$3
command -v makensis >/dev/null || { echo "installer.sh: makensis is missing (Debian's nsis; tools/setup.sh installs it)" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! makensis -NOCD -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$output" \
        "-DSIGN=$here/sign.sh" "$root/installer/recogn.nsi" >"$log" 2>&1; then
    cat "$log" >&2
    echo "installer.sh: makensis failed" >&2
    exit 1
fi
touch -d "@$SOURCE_DATE_EPOCH" "$output"
