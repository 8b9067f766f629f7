#!/usr/bin/env bash
# A signing command of the kind that a release names with TG_SIGN_COMMAND,
# for the tests: osslsigncode with a key file, signing FILE in place and
# naming this script in the signature's description.
#   sign_with_key_file.sh CERTS KEY FILE TIME_STAMP_URL
set -euo pipefail
certs=$1
key=$2
file=$3
url=$4
osslsigncode sign -certs "$certs" -key "$key" -h sha256 -n "signed by sign_with_key_file.sh" \
  -t "$url" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
