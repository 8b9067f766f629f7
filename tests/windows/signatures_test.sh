#!/usr/bin/env bash
# The Windows programs' Authenticode signatures, checked with osslsigncode
# and OpenSSL on the build machine:
#   - every program in BIN verifies against the build's root, its signature
#     chain and its time-stamp;
#   - its first signer carries the time-stamp of the build's kind: the
#     legacy counter-signature (1.2.840.113549.1.9.6) with a signing time
#     and no RFC 3161 token, or (rfc3161) the token and no counter-signature;
#   - a copy with one byte changed after signing fails;
#   - another root does not accept it.
#   signatures_test.sh BIN ROOTS_PEM TGSIGN [authenticode|rfc3161]
set -euo pipefail
bin=$1
roots=$2
tgsign=$3
kind=${4:-authenticode}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/failures.sh"

verify() {  # verify FILE ROOTS
  osslsigncode verify -CAfile "$2" -TSA-CAfile "$2" -in "$1" >"$work/verify.log" 2>&1
}

# The legacy stamp: the counter-signature attribute holds a signer
# information whose authenticated attributes have a signing time. The RFC
# 3161 one: the token's attribute, and no counter-signature.
has_stamp_of_kind() {
  rm -f "$work/signature.der"
  osslsigncode extract-signature -in "$1" -out "$work/signature.der" >/dev/null 2>&1 || return 1
  openssl asn1parse -inform DER -in "$work/signature.der" >"$work/asn1.txt" || return 1
  if [ "$kind" = rfc3161 ]; then
    grep -q '1.3.6.1.4.1.311.3.3.1' "$work/asn1.txt" && ! grep -q ':countersignature$' "$work/asn1.txt"
    return
  fi
  ! grep -q '1.3.6.1.4.1.311.3.3.1' "$work/asn1.txt" &&
    sed -n '/:countersignature$/,$p' "$work/asn1.txt" | grep -A2 ':signingTime$' |
    grep -qE 'UTCTIME|GENERALIZEDTIME'
}

"$tgsign" make-identity --publisher "Brightfold, Inc." "$work/other" >/dev/null

programs=()
for file in "$bin"/*.exe "$bin"/*.sys "$bin"/*.dll; do
  [ -f "$file" ] && programs+=("$file")
done
[ ${#programs[@]} -gt 0 ] || fail "no Windows program in $bin"

for file in "${programs[@]}"; do
  name=$(basename "$file")
  verify "$file" "$roots" || { fail "$name does not verify"; cat "$work/verify.log" >&2; }
  grep -q 'Timestamp Server Signature verification: ok' "$work/verify.log" ||
    fail "$name: its time-stamp does not verify"
  has_stamp_of_kind "$file" || fail "$name has no time-stamp of the kind $kind alone"
  if verify "$file" "$work/other/root-ca.pem"; then fail "$name verifies against another root"; fi

  # One byte in the middle of the image (inside what the digest covers).
  cp "$file" "$work/tampered"
  size=$(stat -c %s "$work/tampered")
  offset=$((size / 3))
  byte=$(od -An -tu1 -j "$offset" -N1 "$work/tampered" | tr -d ' ')
  printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of="$work/tampered" bs=1 seek="$offset" conv=notrunc status=none
  if verify "$work/tampered" "$roots"; then fail "$name verifies with one byte changed"; fi
done

[ $failures -eq 0 ] || exit 1
echo "${#programs[@]} Windows programs: signed, time-stamped (legacy), tamper-evident"
