#!/usr/bin/env bash
# Signs the driver twice for driver_signer_tests.exe, as the publisher and as
# the platform's driver signer (identities made here with tgsign), and runs
# the test program under Wine.
#   driver_signer_cases.sh TEST_PROGRAM SIGNED_DRIVER TGSIGN TGSTAMP PUBLISHER
set -euo pipefail
program=$1
driver=$2
tgsign=$3
tgstamp=$4
publisher=$5
here=$(dirname "$0")
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT

osslsigncode remove-signature -in "$driver" -out "$cases/unsigned.sys" >/dev/null
for signer in publisher platform; do
  name=$publisher
  [ $signer = platform ] && name="Platform Driver Signer"
  "$tgsign" make-identity --publisher "$name" "$cases/$signer" >/dev/null
  "$tgstamp" --key "$cases/$signer/timestamp-key.pem" --cert "$cases/$signer/timestamp.pem" \
    --timeout 60 -- osslsigncode sign -certs "$cases/$signer/codesign.pem" \
    -key "$cases/$signer/codesign-key.pem" -h sha256 -n TessSvcK.sys \
    -t 'http://127.0.0.1:{port}' -in "$cases/unsigned.sys" -out "$cases/$signer.sys" >/dev/null
done

"$here/run_under_wine.sh" "$program" TG_SIGNATURE_CASES="$cases"
