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
#   restores  the same setup program run over a healthy installation that
#             TGSVC_EXE made ends with 7 at the same stage after it put the
#             previous installation back: TessSvcA RUNNING from the previous
#             TessSvcA.exe, no backup left, the Uninstall entry there, and
#             --verify finding nothing but Wine's firewall (see
#             setup_health_test.sh)
#   setup_install_test.sh installs|refuses|restores SETUP_EXE [TGSVC_EXE]
set -euo pipefail
mode=$1
setup=$2
previous_setup=${3:-}
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
source "$(dirname "$0")/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY

# The reason of a run stopped at a service program that fails every check.
stopped="The install stopped: the TessSvcA.exe that this setup program carries failed its \
authenticity check twice; running this copy again will not help (replace it with the \
publisher's own)."

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
if [ "$mode" = restores ]; then
  status=0
  timeout 300 "$TG_WINE" "$previous_setup" -i --no-display --i-accept-the-tg-eula --skip-tests \
    >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
  [ $status -eq 0 ] || fail "the healthy install ended with $status: $(cat "$TG_WINE_DIR/err")"
  [ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not RUNNING after the healthy install"
  cp "$system/TessSvcA.exe" "$TG_WINE_DIR/previous.exe"
fi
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
    expected=$(transcript first_install)
    [ "$progress" = "$expected" ] ||
      fail "the log's stage lines differ:$(diff <(cat -A <<<"$expected") <(cat -A <<<"$progress"))"
    state=$(state_of TessSvcA)
    [ "$state" = RUNNING ] || fail "sc query TessSvcA shows '$state', not RUNNING"
    ;;
  refuses | restores)
    # A service changed after signing fails every check: 13, do not retry.
    [ $status -eq 13 ] || fail "tgsvc.exe -i ended with $status, not 13"
    restoring=()
    [ "$mode" = restores ] && restoring=("$(label "Restoring previous installation")OK")
    tail=$(
      crlf "$(label "Extracting TessSvcA service")OK" \
        "$(label "Verifying service authenticity")ERROR" \
        "  **ERROR: The extract file failed an authenticity check." "${restoring[@]}" \
        "  **ERROR:  $stopped"
      echo .
    )
    tail=${tail%.}
    [[ $progress == *"$tail" ]] || fail "the log does not end at the refusal:$(cat -A <<<"$progress")"
    grep -q -x -F "tgsvc: $stopped"$'\r' "$TG_WINE_DIR/err" ||
      fail "standard error: $(cat -A "$TG_WINE_DIR/err")"
    ;;&
  restores)
    state=$(state_of TessSvcA) || state=
    [ "$state" = RUNNING ] || fail "sc query TessSvcA shows '$state', not RUNNING"
    cmp -s "$system/TessSvcA.exe" "$TG_WINE_DIR/previous.exe" ||
      fail "TessSvcA.exe is not the previous program"
    [ ! -e "$system/TessSvcA.exe.previous" ] || fail "the previous program's backup stays"
    # Wine 8's sc has no qc: the service manager keeps the record's program
    # in the registry.
    image=$(wine reg query 'HKLM\System\CurrentControlSet\Services\TessSvcA' /v ImagePath |
      tr -d '\r' | sed -n 's/^ *ImagePath *REG_[A-Z_]* *//p' || true)
    [ "$image" = 'C:\windows\system32\TessSvcA.exe' ] || fail "TessSvcA runs '$image'"
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc' \
      >/dev/null 2>&1 || fail "the Uninstall key is gone"
    # Wine's firewall keeps no list: both authorizations are problems there,
    # and --verify ends with 11 for them (setup_health_test.sh says more).
    status=0
    timeout 300 "$TG_WINE" "$setup" --verify >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
    [ $status -eq 11 ] || fail "--verify ended with $status, not 11"
    problems=$(grep -v -F -e ': OK' -e 'Games: none recorded' "$TG_WINE_DIR/out" |
      sed 's/: PROBLEM: .*//' | tr -d '\r' || true)
    [ "$problems" = "$(printf '%s\n' "Firewall authorization of TessSvcA.exe" \
      "Firewall authorization of TessSvcB.exe")" ] ||
      fail "--verify finds more than Wine's firewall: $(cat "$TG_WINE_DIR/out")"
    [ "$(grep -c -F ': OK' "$TG_WINE_DIR/out")" -eq 5 ] ||
      fail "--verify does not pass the other five checks: $(cat "$TG_WINE_DIR/out")"
    ;;
  refuses)
    [ ! -e "$system/TessSvcA.exe" ] || fail "the refused TessSvcA.exe stays"
    # sc query fails for a service that does not exist.
    state=$(state_of TessSvcA) || state=
    [ -z "$state" ] || fail "a TessSvcA service was made ($state)"
    ;;
  *)
    echo "usage: setup_install_test.sh installs|refuses|restores SETUP_EXE [TGSVC_EXE]" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "tgsvc.exe -i: $mode as the log and the service manager show"
