#!/usr/bin/env bash
# A signing command of the kind that a release names with TG_SIGN_COMMAND,
# for the tests: osslsigncode with a key file, signing FILE in place and
# naming this script in the signature's description; STAMP_SWITCH is
# osslsigncode's switch for the build's kind of time-stamp (-t or -ts).
#   sign_with_key_file.sh CERTS KEY STAMP_SWITCH FILE TIME_STAMP_URL
set -euo pipefail
certs=$1
key=$2
stamp_switch=$3
file=$4
url=$5
osslsigncode sign -certs "$certs" -key "$key" -h sha256 -n "signed by sign_with_key_file.sh" \
  "$stamp_switch" "$url" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
