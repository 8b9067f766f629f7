#!/usr/bin/env bash
# The MSI example of docs/examples/msi, built with Debian's wixl around the
# build's tgsvc.exe: the package builds, carries the two custom actions with
# their command lines as docs/integration.md gives them (the quoting of
# [INSTALLDIR] among them), and Wine's msiexec installs it silently (the
# services running, their uninstaller copy where installed_copy.sh expects
# it) and removes it (the services gone).
#   msi_example_test.sh TGSVC_EXE EXAMPLE_WXS
set -euo pipefail
setup=$(realpath "$1")
source=$(realpath "$2")
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# wixl takes a file's source relative to its include folders.
cp "$setup" "$work/tgsvc.exe"
(cd "$work" && wixl -a x64 -D TgsvcExe=tgsvc.exe -o game.msi "$source") >"$work/wixl.log" 2>&1 || {
  echo "FAIL: wixl failed:" >&2
  cat "$work/wixl.log" >&2
  exit 1
}
for text in 'TessaguardInstall' 'TessaguardUninstall' 'REMOVE="ALL"' 'NOT Installed' \
  '-i --no-display --i-accept-the-tg-eula --install-dlls="[INSTALLDIR]."' '-u --no-display'; do
  grep -a -q -F -- "$text" "$work/game.msi" || {
    fail "the package does not carry: $text"
  }
done

start_wine_prefix
sc_log=$TG_WINE_DIR/sc.log
package="Z:${work//\//\\}\\game.msi"
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc'
status=0
timeout 600 "$TG_WINE" msiexec /i "$package" /qn >"$work/install.out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "msiexec /i ended with $status"
[ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not running after the install"
source "$(dirname "$0")/installed_copy.sh"
expect_uninstaller_copy 'C:\Program Files\Ashen Meridian\.'
status=0
timeout 600 "$TG_WINE" msiexec /x "$package" /qn >"$work/uninstall.out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "msiexec /x ended with $status"
[ -z "$(state_of TessSvcA)" ] || fail "TessSvcA is still there after the uninstall"
wine reg query "$entry" >/dev/null 2>&1 && fail "the services' uninstall entry stays"

[ $failures -eq 0 ] || exit 1
echo "MSI example: built with wixl, its custom actions in place, installed and removed by msiexec"
