#!/usr/bin/env bash
# The NSIS example of docs/examples/nsis, built with makensis around the
# build's tgsvc.exe (as a 64-bit installer: Debian's Wine runs no 32-bit
# programs; the 32-bit one is built too, to show that it builds), then run
# silently under Wine as a deployment tool runs a game's installer: install
# (the services running, the uninstaller copy and the report in the game
# folder, exit code 0), and the game's uninstaller (the services gone, the
# game folder removed, exit code 0).
#   nsis_example_test.sh TGSVC_EXE EXAMPLE_NSI
set -euo pipefail
setup=$(realpath "$1")
script=$(realpath "$2")
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
unset DISPLAY WAYLAND_DISPLAY

start_wine_prefix
sc_log=$TG_WINE_DIR/sc.log
for target in 32 64; do
  define=()
  [ $target = 64 ] && define=(-DAMD64)
  makensis -V1 "${define[@]}" -DTGSVC="$setup" -DOUTFILE="$TG_WINE_DIR/setup$target.exe" \
    "$script" >"$TG_WINE_DIR/makensis$target.log" 2>&1 ||
    fail "makensis ($target-bit) failed: $(cat "$TG_WINE_DIR/makensis$target.log")"
done

game='C:\Games\Ashen Meridian'
folder=$WINEPREFIX/drive_c/Games/Ashen\ Meridian
status=0
timeout 600 "$TG_WINE" "$TG_WINE_DIR/setup64.exe" /S "/D=$game" \
  >"$TG_WINE_DIR/install.out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the silent install ended with $status"
[ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not running after the install"
[ -f "$folder/tgsvc.exe" ] || fail "no uninstaller copy in the game folder"
grep -q '"exitCode": 0' "$folder/tessaguard-install.json" 2>/dev/null ||
  fail "no report of a passed install in the game folder"
uninstall=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc' \
  /v UninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_EXPAND_SZ *//p')
[ "$uninstall" = "\"$game\\tgsvc.exe\" -u" ] ||
  fail "the services' UninstallString is '$uninstall', not the game folder's copy"

# _?= runs the uninstaller in place, so that Wine waits for it.
status=0
timeout 600 "$TG_WINE" "$game\\uninstall.exe" /S "_?=$game" \
  >"$TG_WINE_DIR/uninstall.out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the silent uninstall ended with $status"
[ -z "$(state_of TessSvcA)" ] || fail "TessSvcA is still there after the uninstall"
[ ! -e "$folder/ashen-meridian.txt" ] || fail "the game's files stay after the uninstall"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc' \
  >/dev/null 2>&1; then
  fail "the services' uninstall entry stays"
fi

[ $failures -eq 0 ] || exit 1
echo "NSIS example: built (32- and 64-bit), silent install and uninstall under Wine"
