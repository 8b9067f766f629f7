# shellcheck shell=bash
# Where the install put the services' uninstaller, for the installer example
# tests; sourced after sc_checks.sh, with $WINEPREFIX set.
#   expect_uninstaller_copy GAME_FOLDER
# The copy goes into the game folder (--install-dlls), unless other users
# could change that folder: then into the system directory, and the log says
# so. Wine's folders give every user full access, so under Wine it is the
# system directory, with that line; on Windows, a folder under Program Files
# keeps the copy.
expect_uninstaller_copy() {
  local folder=$1 entry uninstall copy log
  entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc'
  uninstall=$(wine reg query "$entry" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_EXPAND_SZ *//p')
  log=$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log
  copy="$folder\\tgsvc.exe"
  if grep -q -F "NOTE:  Other users can change $folder" "$log" 2>/dev/null; then
    copy='C:\windows\system32\tgsvc.exe'
  fi
  [ "$uninstall" = "\"$copy\" -u --no-display" ] ||
    fail "the services' QuietUninstallString is '$uninstall', not \"$copy\" -u --no-display"
}
