#!/usr/bin/env bash
# Prepares the table of signed files for authenticity_tests.exe and runs it
# under Wine:
#   signed, division   signed like the build's programs (the second by an
#                      identity whose subject goes on after the publisher)
#   unsigned, tampered the signature taken off; one byte changed after signing
#   other-publisher,   signed by identities of other makers
#   lower-case
#   no-stamp           signed without a time-stamp
#   stamped-too-early  a signing time before the time-stamp certificate's
#                      validity
#   legacy-before-signer  stamped before the signer's certificate was valid
#   rfc3161, rfc3161-*    an RFC 3161 time-stamp (osslsigncode -ts) in place of
#                      the legacy one: as signed; too early for its
#                      certificate; before the signer's certificate was
#                      valid; after that, by the same late identity
#   authenticity_cases.sh TEST_PROGRAM SIGNED_IMAGE TGSIGN TGSTAMP PUBLISHER
set -euo pipefail
program=$1
signed=$2
tgsign=$3
tgstamp=$4
publisher=$5
here=$(dirname "$0")
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT

# sign IDENTITY_DIR IN OUT [tgstamp option]...: signed and time-stamped
# (legacy; STAMP=-ts asks for an RFC 3161 stamp).
sign() {
  local identity=$1 in=$2 out=$3
  shift 3
  "$tgstamp" --key "$identity/timestamp-key.pem" --cert "$identity/timestamp.pem" "$@" \
    --timeout 60 -- osslsigncode sign -certs "$identity/codesign.pem" \
    -key "$identity/codesign-key.pem" -h sha256 -n TessSvcK.sys \
    "${STAMP:--t}" 'http://127.0.0.1:{port}' -in "$in" -out "$out" >/dev/null
}

identity() {  # identity DIR PUBLISHER [tgsign option]...
  local directory=$1 publisher=$2
  shift 2
  "$tgsign" make-identity --publisher "$publisher" "$@" "$directory" >/dev/null
}

cp "$signed" "$cases/signed.sys"
osslsigncode remove-signature -in "$signed" -out "$cases/unsigned.sys" >/dev/null

"$here/one_byte_changed.sh" "$signed" "$cases/tampered.sys"

identity "$cases/ours" "$publisher"
identity "$cases/division" "$publisher Games Division"
identity "$cases/other" "Other Maker Ltd"
identity "$cases/lower" "$(printf '%s' "$publisher" | tr '[:upper:]' '[:lower:]')"
sign "$cases/division" "$cases/unsigned.sys" "$cases/division.sys"
sign "$cases/other" "$cases/unsigned.sys" "$cases/other-publisher.sys"
sign "$cases/lower" "$cases/unsigned.sys" "$cases/lower-case.sys"
sign "$cases/ours" "$cases/unsigned.sys" "$cases/stamped-too-early.sys" --time 20000101000000Z
# Its code-signing certificate is valid from 2030 on; its time-stamp
# certificate, like the root, from yesterday for twenty years.
identity "$cases/late" "$publisher" --signer-not-before 20300101000000Z
sign "$cases/late" "$cases/unsigned.sys" "$cases/legacy-before-signer.sys" --time 20290101000000Z
STAMP=-ts sign "$cases/ours" "$cases/unsigned.sys" "$cases/rfc3161.sys"
STAMP=-ts sign "$cases/ours" "$cases/unsigned.sys" "$cases/rfc3161-too-early.sys" \
  --time 20000101000000Z
STAMP=-ts sign "$cases/late" "$cases/unsigned.sys" "$cases/rfc3161-before-signer.sys" \
  --time 20290101000000Z
STAMP=-ts sign "$cases/late" "$cases/unsigned.sys" "$cases/rfc3161-late-signer.sys" \
  --time 20310101000000Z
osslsigncode sign -certs "$cases/ours/codesign.pem" -key "$cases/ours/codesign-key.pem" \
  -h sha256 -n TessSvcK.sys -in "$cases/unsigned.sys" -out "$cases/no-stamp.sys" >/dev/null

"$here/run_under_wine.sh" "$program" TG_SIGNATURE_CASES="$cases"
