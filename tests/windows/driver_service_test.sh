#!/usr/bin/env bash
# TessSvcK.sys under Wine, in a fresh prefix: Wine's own sc.exe creates it as
# a kernel-driver service, starts it (RUNNING, and its DriverEntry ran),
# stops it (STOPPED, and its DriverUnload ran) and deletes it. A file that is
# no driver image is created the same way and does not start: the start
# really loads the image.
#   driver_service_test.sh TESSSVCK_SYS
set -euo pipefail
driver=$1
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"

start_wine_prefix
drivers='C:\windows\system32\drivers'
cp "$driver" "$WINEPREFIX/drive_c/windows/system32/drivers/TessSvcK.sys"
echo "this is no driver image" >"$WINEPREFIX/drive_c/windows/system32/drivers/NotADriver.sys"

# The driver's DbgPrint lines come out on Wine's debugstr channel, from the
# device host that the service manager (started by the first sc call) runs.
export WINEDEBUG=-all,warn+debugstr
sc_log=$TG_WINE_DIR/sc.log

sc create TessSvcK type= kernel start= demand binPath= "$drivers\\TessSvcK.sys" ||
  fail "sc create TessSvcK"
[ "$(state_of TessSvcK)" = STOPPED ] || fail "a created driver is not STOPPED"
sc start TessSvcK || fail "sc start TessSvcK"
[ "$(state_of TessSvcK)" = RUNNING ] || fail "TessSvcK is not RUNNING after sc start"
grep -q 'TessSvcK: loaded' "$sc_log" || fail "DriverEntry did not run"
sc stop TessSvcK || fail "sc stop TessSvcK"
[ "$(state_of TessSvcK)" = STOPPED ] || fail "TessSvcK is not STOPPED after sc stop"
grep -q 'TessSvcK: unloaded' "$sc_log" || fail "DriverUnload did not run"
sc delete TessSvcK || fail "sc delete TessSvcK"
[ -z "$(state_of TessSvcK)" ] || fail "TessSvcK is still there after sc delete"

sc create NotADriver type= kernel start= demand binPath= "$drivers\\NotADriver.sys" ||
  fail "sc create NotADriver"
if sc start NotADriver; then fail "a file that is no driver image started"; fi
[ "$(state_of NotADriver)" = STOPPED ] || fail "NotADriver is not STOPPED"

if [ $failures -ne 0 ]; then
  echo "--- sc output and the driver's messages:" >&2
  cat "$sc_log" >&2
  exit 1
fi
echo "TessSvcK: created, RUNNING, STOPPED and deleted under Wine; a non-driver does not start"
