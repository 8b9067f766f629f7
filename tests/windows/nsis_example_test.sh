#!/usr/bin/env bash
# The NSIS example of docs/examples/nsis, built with makensis around the
# build's tgsvc.exe (as a 64-bit installer: Debian's Wine runs no 32-bit
# programs; the 32-bit one is built too, to show that it builds), then run
# silently under Wine as a deployment tool runs a game's installer: install
# (the services running, the report in the game folder, the uninstaller copy
# where installed_copy.sh expects it, exit code 0), and the game's
# uninstaller (the services gone, the game's files removed, exit code 0).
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

# No blank in the path: /D= must come unquoted, and Wine quotes an
# argument with a blank.
game='C:\Games\AshenMeridian'
folder=$WINEPREFIX/drive_c/Games/AshenMeridian
status=0
timeout 600 "$TG_WINE" "$TG_WINE_DIR/setup64.exe" /S "/D=$game" \
  >"$TG_WINE_DIR/install.out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the silent install ended with $status"
[ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not running after the install"
[ -f "$folder/ashen-meridian.txt" ] || fail "the game's files are not in $game"
grep -q '"exitCode": 0' "$folder/tessaguard-install.json" 2>/dev/null ||
  fail "no report of a passed install in the game folder"
source "$(dirname "$0")/installed_copy.sh"
expect_uninstaller_copy "$game"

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
