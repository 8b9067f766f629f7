#!/usr/bin/env bash
# tgsvc.exe -i under Wine, in a fresh prefix and without a display, checked
# against its log (C:\windows\system32\LogFiles\Tessaguard\tgsvc.log, lines
# ending in CR LF) and Wine's service manager:
#   installs  the build's setup program ends with 0, every stage line after
#             the banner is the Linux build's with the Windows system
#             directory, and TessSvcA is RUNNING
#   refuses   a setup program whose TessSvcA.exe had one byte changed after
#             signing ends with 7 at "Verifying service authenticity",
#             deletes the refused program and makes no TessSvcA
#   setup_install_test.sh installs|refuses TGSVC_EXE
set -euo pipefail
mode=$1
setup=$2
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
source "$(dirname "$0")/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY

stopped="The install stopped before it completed; its last stage in the log says where."

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
status=0
timeout 300 "$TG_WINE" "$setup" -i --no-display --i-accept-the-tg-eula --skip-tests \
  >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
log=$(setup_log && echo .)
log=${log%.}
case $log in
  "Starting Tessaguard Service Installer (v"*) ;;
  *) fail "the log does not begin with the banner: $log" ;;
esac
progress=$(progress_of "$log" && echo .)
progress=${progress%.}

case $mode in
  installs)
    [ $status -eq 0 ] || fail "tgsvc.exe -i ended with $status: $(cat "$TG_WINE_DIR/err")"
    expected=$(
      first_install_lines
      echo .
    )
    expected="${expected%.}Please click \"Next\" to test the Tessaguard services."
    [ "$progress" = "$expected" ] ||
      fail "the log's stage lines differ:$(diff <(cat -A <<<"$expected") <(cat -A <<<"$progress"))"
    state=$(state_of TessSvcA)
    [ "$state" = RUNNING ] || fail "sc query TessSvcA shows '$state', not RUNNING"
    ;;
  refuses)
    [ $status -eq 7 ] || fail "tgsvc.exe -i ended with $status, not 7"
    tail=$(
      crlf "$(label "Extracting TessSvcA service")OK" \
        "$(label "Verifying service authenticity")ERROR" \
        "  **ERROR: The extract file failed an authenticity check." "  **ERROR:  $stopped"
      echo .
    )
    tail=${tail%.}
    [[ $progress == *"$tail" ]] || fail "the log does not end at the refusal:$(cat -A <<<"$progress")"
    grep -q -x -F "tgsvc: $stopped"$'\r' "$TG_WINE_DIR/err" ||
      fail "standard error: $(cat -A "$TG_WINE_DIR/err")"
    [ ! -e "$system/TessSvcA.exe" ] || fail "the refused TessSvcA.exe stays"
    # sc query fails for a service that does not exist.
    state=$(state_of TessSvcA) || state=
    [ -z "$state" ] || fail "a TessSvcA service was made ($state)"
    ;;
  *)
    echo "usage: setup_install_test.sh installs|refuses TGSVC_EXE" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "tgsvc.exe -i: $mode as the log and the service manager show"
