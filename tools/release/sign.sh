#!/usr/bin/env bash
# sign.sh - Authenticode-signs Windows programs and DLLs in place with
# osslsigncode: SHA-256, no time-stamp server, the signing time fixed to
# SOURCE_DATE_EPOCH, so that the same file signed with the same key gives the
# same bytes (a release is reproducible, signature included).
#
#   sign.sh <file>...
#
# The certificate:
#   RECOGN_SIGN_CERT       the signer's certificate chain (PEM, or DER/SPC)
#   RECOGN_SIGN_KEY        its private key (PEM or DER)
#   RECOGN_SIGN_PASS_FILE  optional: a file holding the key's password (read
#                          by osslsigncode, never put on a command line)
# Without RECOGN_SIGN_CERT and RECOGN_SIGN_KEY, the test certificate in
# RECOGN_TEST_SIGNING_DIR (made there by test_certificate.sh when missing).
# SOURCE_DATE_EPOCH: seconds since 1970 for the signing time (required).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${SOURCE_DATE_EPOCH:?sign.sh: SOURCE_DATE_EPOCH is not set}"
if [ -n "${RECOGN_SIGN_CERT:-}" ] || [ -n "${RECOGN_SIGN_KEY:-}" ]; then
    cert=${RECOGN_SIGN_CERT:?sign.sh: RECOGN_SIGN_KEY is set but RECOGN_SIGN_CERT is not}
    key=${RECOGN_SIGN_KEY:?sign.sh: RECOGN_SIGN_CERT is set but RECOGN_SIGN_KEY is not}
else
    dir=${RECOGN_TEST_SIGNING_DIR:?sign.sh: no certificate: set RECOGN_SIGN_CERT and RECOGN_SIGN_KEY, or RECOGN_TEST_SIGNING_DIR}
    bash "$here/test_certificate.sh" "$dir"
    cert=$dir/test-signer.pem
    key=$dir/test-signer.key
fi
pass=()
if [ -n "${RECOGN_SIGN_PASS_FILE:-}" ]; then
    pass=(-readpass "$RECOGN_SIGN_PASS_FILE")
fi
for file in "$@"; do
    tmp=$file.signing
    rm -f "$tmp"
    if ! out=$(osslsigncode sign -certs "$cert" -key "$key" "${pass[@]}" -h sha256 \
                 -n "${RECOGN_SIGN_DESCRIPTION:-recogn}" -i "${RECOGN_SIGN_URL:-https://recogn.invalid/}" \
                 -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$tmp" 2>&1); then
        rm -f "$tmp"
        echo "sign.sh: signing $file failed: $out" >&2
        exit 1
    fi
    # The signed copy keeps the original's mode and file time.
    chmod --reference="$file" "$tmp"
    touch -r "$file" "$tmp"
    mv -f "$tmp" "$file"
done
