#!/usr/bin/env bash
# The player's wizard of tgsvc.exe under Wine, in real windows on the X
# display in $DISPLAY, in a fresh prefix, driven by keys only:
#   1. no switches: the first page, Next; the agreement, its first visible
#      line its heading (as its text area answers), "I Agree"; the
#      install runs; Next; the tests run and say their verdict; Finish. It
#      ends with 0, TessSvcA is RUNNING, and the log holds the install's
#      stages and the whole test report.
#   2. again: the first page's "Test Services" runs the tests over the
#      wizard, the verdict comes, then the results; both closed, the wizard
#      cancelled: 0, and the run's log holds that second report alone.
#   3. again: the uninstall choice; its confirmation answered No (the page
#      stays), then Yes; the agreement; the uninstall runs; Finish: 0, and
#      no TessSvcA is left.
# With TG_SCREENSHOTS_DIR set, each page and dialog on the way is saved
# there under the names of the pictures in docs/. Without a display the
# test is skipped (exit 77). On a failure it prints the log and saves the
# screen beside the test (wizard-test-failure.png).
#   wizard_test.sh TGSVC_EXE FIRST_VISIBLE_LINE_EXE
set -euo pipefail
setup=$1
first_visible_line=$2
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display (DISPLAY is unset): skipped"
  exit 77
fi
here=$(dirname "$0")
source "$here/../../scripts/lib/wine.sh"
source "$here/sc_checks.sh"
source "$here/x11_windows.sh"
shots=${TG_SCREENSHOTS_DIR:-}
[ -z "$shots" ] || mkdir -p "$shots"
failure_picture=$PWD/wizard-test-failure.png
rm -f "$failure_picture"

wizard_title='^Tessaguard Service Setup v[0-9.]+ .* - '
agreement_title='^Tessaguard End User License Agreement$'
verdict_title='^Message$'
confirm_title='^Un-Install Tessaguard Service$'
results_title='^Tessaguard Services Test$'

start_wine_prefix
# Windows has Courier New, the progress text's font; a Wine prefix has no
# such font and falls back to a proportional one, so the result words
# would not line up. Liberation Mono has its metrics.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v "Courier New" /d "Liberation Mono" /f >/dev/null 2>&1
log_file=$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log

# stop TEXT: the test ends here, with what the screen and the log showed.
stop() {
  echo "FAIL: $*" >&2
  screen_picture "$failure_picture" && echo "the screen: $failure_picture" >&2
  echo "the log:" >&2
  if [ -f "$log_file" ]; then tr -d '\r' <"$log_file" >&2; else echo "(none)" >&2; fi
  exit 1
}
# The setup program without switches, as a player starts it.
start_setup() {
  "$TG_WINE" "$setup" >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" &
  setup_pid=$!
}
# The setup program's end (up to 60 s), its exit code in $status: here,
# since only the shell that started it can wait for it.
end_of_setup() {
  local deadline=$((SECONDS + 60))
  while kill -0 "$setup_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || stop "tgsvc.exe did not end: $(cat "$TG_WINE_DIR/err")"
    sleep 0.2
  done
  status=0
  wait "$setup_pid" || status=$?
}
# window REGEX SECONDS WHAT: the setup program's window with that title.
window() {
  window_of "$setup_pid" "$1" "$2" || stop "no $3 (a window titled $1)"
}
shot() {
  [ -z "$shots" ] || picture "$1" "$shots/$2.png"
}
# log_has TEXT SECONDS: the log holds the line TEXT (its CR LF aside).
log_has() {
  local deadline=$((SECONDS + $2))
  until tr -d '\r' <"$log_file" 2>/dev/null | grep -q -x -F -- "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}
# answer ID KEYS...: the box takes the keys and goes.
answer() {
  local id=$1
  shift
  press "$id" "$@"
  wait_until_gone "$id" 10 || stop "the box $(x11 xdotool getwindowname "$id") stays after $*"
}
count_of() {
  tr -d '\r' <"$log_file" | grep -c -x -F -- "$1" || true
}

# 1. The install and the tests.
start_setup
wizard=$(window "$wizard_title" 60 "wizard")
wait_for_title "$wizard" "Step 1 of 3\$" 10 || stop "the first page is not step 1 of 3"
shot "$wizard" page-choose-action
# The focus is in the page (the choice, later the progress text): the
# wizard's button letters must reach it from there.
press "$wizard" alt+n
agreement=$(window "$agreement_title" 30 "agreement")
wait_until_drawn "$agreement" || true
first_line=$("$TG_WINE" "$first_visible_line" "Tessaguard End User License Agreement" | tr -d '\r')
[ "$first_line" = "SOFTWARE LICENSE AGREEMENT" ] ||
  stop "the agreement's first visible line is \"$first_line\", not its heading"
shot "$agreement" dialog-agreement
answer "$agreement" alt+a
wait_for_title "$wizard" "Step 2 of 3 - Installing\$" 10 || stop "no install page"
log_has 'Please click "Next" to test the Tessaguard services.' 120 || stop "the install did not end"
shot "$wizard" page-install-finished
press "$wizard" alt+n
wait_for_title "$wizard" "Step 3 of 3 - Installing\$" 10 || stop "no test page"
verdict=$(window "$verdict_title" 180 "verdict of the tests")
log_has "  Tests finished." 10 || stop "the verdict came before the report's end"
answer "$verdict" Return
shot "$wizard" page-tests-finished
press "$wizard" alt+f # Finish
end_of_setup
[ "$status" -eq 0 ] || stop "the wizard ended with $status"
[ "$(state_of TessSvcA)" = RUNNING ] || stop "sc query TessSvcA shows '$(state_of TessSvcA)'"
for line in "Installation Finished." "  Tests finished."; do
  [ "$(count_of "$line")" -eq 1 ] || stop "the install's log does not hold \"$line\" once"
done
banner=$(head -n 1 "$log_file")

# 2. The tests from the first page, over the wizard.
start_setup
wizard=$(window "$wizard_title" 60 "wizard")
wait_for_title "$wizard" "Step 1 of 3\$" 10 || stop "the first page is not step 1 of 3"
press "$wizard" alt+t
results=$(window "$results_title" 30 "test results dialog")
verdict=$(window "$verdict_title" 180 "verdict of the tests")
answer "$verdict" Return
shot "$results" dialog-test-results
answer "$results" Escape
press "$wizard" Escape # Cancel: TessSvcA is installed, so nothing is asked
end_of_setup
[ "$status" -eq 0 ] || stop "the wizard ended with $status after the tests"
[ "$(head -n 1 "$log_file")" != "$banner" ] || stop "the tests' run left the log as it was"
[ "$(count_of "  Tests finished.")" -eq 1 ] || stop "the tests' run logged no whole report"
[ "$(count_of "Installation Finished.")" -eq 0 ] || stop "the tests' run logged an install"

# 3. The uninstall, after its confirmation.
start_setup
wizard=$(window "$wizard_title" 60 "wizard")
wait_for_title "$wizard" "Step 1 of 3\$" 10 || stop "the first page is not step 1 of 3"
press "$wizard" Down
wait_for_title "$wizard" "Step 1 of 2\$" 10 || stop "Down did not choose the uninstall"
press "$wizard" Return
confirm=$(window "$confirm_title" 30 "uninstall confirmation")
shot "$confirm" dialog-confirm-uninstall
answer "$confirm" alt+n
# No stays on the page: Next asks again.
press "$wizard" Return
confirm=$(window "$confirm_title" 30 "uninstall confirmation after No")
answer "$confirm" alt+y
agreement=$(window "$agreement_title" 30 "agreement")
answer "$agreement" alt+a
wait_for_title "$wizard" "Step 2 of 2 - Un-installing\$" 10 || stop "no uninstall page"
log_has "Finished!  " 120 || stop "the uninstall did not end"
press "$wizard" alt+f # Finish
end_of_setup
[ "$status" -eq 0 ] || stop "the uninstall's wizard ended with $status"
[ -z "$(state_of TessSvcA || true)" ] || stop "TessSvcA is still there: $(state_of TessSvcA)"
echo "tgsvc.exe's wizard: installed, tested twice and uninstalled by keys"
