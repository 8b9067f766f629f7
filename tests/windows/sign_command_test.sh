#!/usr/bin/env bash
# A program signed through a signing command (sign_with_key_file.sh, as a
# release names one with TG_SIGN_COMMAND) instead of the build's key-file
# step: the command did sign it (its description is in the signature), the
# signature verifies against the build's roots, and the authenticity check
# of the Windows build accepts it under Wine, where the same program with
# its signature taken off fails.
#   sign_command_test.sh VERIFY_FILE_EXE ROOTS_PEM
set -euo pipefail
program=$1
roots=$2
source "$(dirname "$0")/../../scripts/lib/wine.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/failures.sh"

osslsigncode verify -CAfile "$roots" -TSA-CAfile "$roots" -in "$program" >"$work/verify.log" 2>&1 ||
  { fail "the signature does not verify"; cat "$work/verify.log" >&2; }
grep -q 'Text description: signed by sign_with_key_file.sh' "$work/verify.log" ||
  fail "the program was not signed by the command"

cp "$program" "$work/signed.exe"
osslsigncode remove-signature -in "$program" -out "$work/unsigned.exe" >/dev/null

start_wine_prefix
windows_path() { echo "Z:${1//\//\\}"; }
status=0
wine "$work/signed.exe" "$(windows_path "$work/signed.exe")" || status=$?
[ $status -eq 0 ] || fail "the authenticity check refuses the command-signed program ($status)"
status=0
wine "$work/signed.exe" "$(windows_path "$work/unsigned.exe")" || status=$?
[ $status -eq 1 ] || fail "the authenticity check does not refuse the unsigned copy ($status)"

[ $failures -eq 0 ] || exit 1
echo "signed through the command, verified, accepted by the authenticity check"
