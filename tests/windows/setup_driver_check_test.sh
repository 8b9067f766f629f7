#!/usr/bin/env bash
# The service tests' driver check of tgsvc.exe on a 64-bit Windows that
# cannot load the build's driver: test-signing mode is off, as the boot
# options in the registry say (a player's PC; the development signature is
# not the platform's own). Under Wine, in a fresh prefix without a display,
# an install with the tests: the check finds no TessSvcK entry (the install
# removes any earlier one) and ends there. No copy of the driver is written,
# no load request is sent, TessSvcB loads nothing, and the tests pass. (With
# test-signing mode on, the whole check goes on to copy and load the driver:
# setup_whole_job_test.sh.)
#   setup_driver_check_test.sh TGSVC_EXE
set -euo pipefail
setup=$1
here=$(dirname "$0")
source "$here/../../scripts/lib/wine.sh"
source "$here/sc_checks.sh"
source "$here/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
sc_log=$TG_WINE_DIR/sc.log

wine reg add 'HKLM\SYSTEM\CurrentControlSet\Control' /v SystemStartOptions \
  /d ' NOEXECUTE=OPTIN  FVEBOOT=2576384' /f >/dev/null 2>&1 ||
  fail "reg add could not set the boot options"

status=0
timeout 300 "$TG_WINE" "$setup" -i --no-display --i-accept-the-tg-eula \
  >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
[ $status -eq 0 ] || fail "the install with the tests ended with $status: $(cat "$TG_WINE_DIR/err")"
log=$(setup_log | tr -d '\r')
# The report from the driver check's first label to the next stage's.
driver_lines=$(sed -n '/^Checking TessSvcK driver status/,/^Manually stopping TessSvcB/p' <<<"$log")
expected=$(printf '%s\n' "$(label "Checking TessSvcK driver status")NOT FOUND" \
  "$(label "Manually stopping TessSvcB")STOPPED")
[ "$driver_lines" = "$expected" ] ||
  fail "the driver check's lines differ:$(diff <(echo "$expected") <(echo "$driver_lines"))"
grep -q -x -F "  Tests completed successfully without error." <<<"$log" ||
  fail "the tests did not pass: $log"
[ -z "$(state_of TessSvcK)" ] || fail "TessSvcK is still a service: $(state_of TessSvcK)"
[ ! -e "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/TessSvcK.sys" ] ||
  fail "a copy of the driver was written"
! grep -q "TessSvcK" "$system/LogFiles/Tessaguard/TessSvcB.log" 2>/dev/null ||
  fail "TessSvcB was asked to load the driver: $(grep TessSvcK "$system/LogFiles/Tessaguard/TessSvcB.log")"

if [ $failures -ne 0 ]; then
  echo "--- the log:" >&2
  echo "$log" >&2
  cat "$sc_log" >&2 2>/dev/null || true
  exit 1
fi
echo "64-bit Windows without test-signing mode: the driver check ended after its first look"
