#!/usr/bin/env bash
# The MSI example of docs/examples/msi, built with Debian's wixl around the
# build's tgsvc.exe: the package builds, and carries the two custom actions
# with their command lines as docs/integration.md gives them (the quoting of
# [INSTALLDIR] among them).
#   msi_example_test.sh TGSVC_EXE EXAMPLE_WXS
set -euo pipefail
setup=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# wixl takes a file's source relative to its include folders.
cp "$setup" "$work/tgsvc.exe"
(cd "$work" && wixl -a x64 -D TgsvcExe=tgsvc.exe -o game.msi "$source") >"$work/wixl.log" 2>&1 || {
  echo "FAIL: wixl failed:" >&2
  cat "$work/wixl.log" >&2
  exit 1
}
failures=0
for text in 'InstallServices' 'UninstallServices' 'REMOVE="ALL"' 'NOT Installed' \
  '-i --no-display --i-accept-the-tg-eula --install-dlls="[INSTALLDIR]."' '-u --no-display'; do
  grep -a -q -F -- "$text" "$work/game.msi" || {
    echo "FAIL: the package does not carry: $text" >&2
    failures=$((failures + 1))
  }
done
[ $failures -eq 0 ] || exit 1
echo "MSI example: built with wixl, its custom actions in place"
