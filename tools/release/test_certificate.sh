#!/usr/bin/env bash
# test_certificate.sh - a code-signing certificate for test builds and CI:
# a test CA and a signer certificate it issued, made with openssl in <dir>
# (a build folder; never committed). The release is signed with it when no
# real certificate is given (tools/release/sign.sh); `osslsigncode verify
# -CAfile <dir>/test-ca.pem` accepts what it signed. Idempotent: a folder that
# holds a complete set is left as it is, so every build signed from it signs
# with the same key.
#
#   test_certificate.sh <dir>
set -euo pipefail
dir=$1
mkdir -p "$dir"
chmod 700 "$dir"
# Two packaging runs at once make one set between them.
exec 9>"$dir/.lock"
flock 9
if [ -s "$dir/test-signer.pem" ] && [ -s "$dir/test-signer.key" ] && [ -s "$dir/test-ca.pem" ]; then
    exit 0
fi
work=$(mktemp -d "$dir/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/signer.ext" <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EXT
cat >"$work/ca.ext" <<'EXT'
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
EXT
(
    umask 077
    openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 3650 -keyout "$work/ca.key" -out "$work/ca.pem" \
        -subj "/CN=recogn test CA (not for release)" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:3072 -nodes -sha256 -keyout "$work/signer.key" -out "$work/signer.csr" \
        -subj "/CN=recogn test signer (not for release)" 2>/dev/null
    openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
        -days 3650 -sha256 -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null
)
# The CA's key is not needed again: only the signer's stays.
mv "$work/ca.pem" "$dir/test-ca.pem"
mv "$work/signer.key" "$dir/test-signer.key"
mv "$work/signer.pem" "$dir/test-signer.pem"
