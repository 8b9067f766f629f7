#!/usr/bin/env bash
# What release engineers and deployment tools run besides the wizard, with the
# real tgsvc.exe under Wine, in a fresh prefix and without a display:
#   repairs  after `-i ... --skip-tests`: --verify changes nothing; --repair
#            of the installation as installed touches no program, keeps
#            the running TessSvcA and the install's log (its own follows); six faults (TessSvcA stopped, TessSvcA.exe
#            with one byte changed, the uninstall entry deleted, an
#            interrupted re-install's backup of TessSvcA.exe beside it and
#            in its place, TessSvcA deleted), each named by --verify, mended
#            by --repair (the backup dropped or put back, a deleted TessSvcA
#            made again) and gone at the next --verify
#   deploys  --report=C:\... after an install with the tests and after a
#            --verify, against docs/report.schema.json; then the entry's
#            QuietUninstallString run as a deployment tool runs it
#   setup_health_test.sh repairs|deploys TGSVC_EXE [RUN_COMMAND_LINE_EXE SCHEMA]
#
# Wine's firewall (hnetcfg) keeps no list: INetFwAuthorizedApplications::Add
# returns S_OK and stores nothing, Item returns an object for any path, and
# that object's get_Enabled always says VARIANT_FALSE. On Windows, Add puts
# the program on the current profile's list, enabled, and Item finds it there
# (or fails for a program not listed). So under Wine every --verify prints
# both firewall authorizations as problems and ends with 11, and every
# --repair authorizes both again (each "OK": Add succeeds) and still ends
# with 11; "Nothing to repair." is never reached. The checks below expect
# those two lines as Wine gives them, so they fail once Wine's read-back
# answers as Windows does. The install and the quiet uninstall end with 0.
set -euo pipefail
mode=$1
setup=$2
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
source "$(dirname "$0")/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY

system='C:\windows\system32'
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc'
check_labels=("TessSvcA service" "TessSvcA.exe" "TessSvcB.exe" "Registered version"
  "Firewall authorization of TessSvcA.exe" "Firewall authorization of TessSvcB.exe"
  "Uninstall entry")

# The check lines as tgsvc.exe prints and logs them (CR LF ends) under Wine:
# every check OK but the two firewall ones (see above); each argument
# "LABEL: PROBLEM: WHY" takes the place of its label's line.
check_lines() {
  local name line given
  for name in "${check_labels[@]}"; do
    line="$name: OK"
    if [[ $name == "Firewall authorization of "* ]]; then
      line="$name: PROBLEM: $system\\${name##* } is not authorized"
    fi
    for given in "$@"; do
      [[ $given == "$name: "* ]] && line=$given
    done
    printf '%s\r\n' "$line"
  done
}
# --verify's output: the check lines, then the games recorded as needing
# the services (none here).
verify_lines() {
  check_lines "$@"
  printf '%s\r\n' "Games: none recorded"
}
# Runs tgsvc.exe with the arguments; its exit code in $status, its output in
# $TG_WINE_DIR/out and err.
tgsvc() {
  status=0
  timeout 300 "$TG_WINE" "$setup" "$@" >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
}
# Every file of drive C: with its size and modification time, one a line.
files_state() {
  (cd "$WINEPREFIX/drive_c" && find . -type f -printf '%p\t%s\t%T@\n' | sort)
}
# The files whose line differs between two files_state texts.
changed_files() {
  { diff <(echo "$1") <(echo "$2") || true; } | sed -n 's/^[<>] \([^\t]*\)\t.*/\1/p' |
    sort -u | tr '\n' ' '
}
# What follows the last repair's heading in the log (each repair adds its own
# lines after those before it).
repair_log() {
  local log heading=$'Repairing the installed services\r\n'
  log=$(cat "$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log" && echo .)
  log=${log%.}
  echo -n "${log##*"$heading"}"
}
# Compares a text with the expected one, naming what differs.
expect_text() {
  local what=$1 expected=$2 actual=$3
  [ "$actual" = "$expected" ] ||
    fail "$what differs:$(diff <(cat -A <<<"$expected") <(cat -A <<<"$actual"))"
}

# The faults: how each is made, the check line that names it, and the
# repair's lines for it: its mend, in the order of the repair's steps
# (programs, TessSvcA, the firewall, the uninstall entry) among the two
# firewall authorizations that it adds under Wine.
stop_service_a() {
  wine sc stop TessSvcA >/dev/null 2>&1 || true
  for _ in $(seq 60); do
    [ "$(state_of TessSvcA)" = STOPPED ] && return 0
    sleep 0.5
  done
  fail "TessSvcA did not stop"
}
change_program_a() {
  local program=$WINEPREFIX/drive_c/windows/system32/TessSvcA.exe
  # Renamed into place, as the script writes its copy: the running service
  # keeps the file it was started from.
  "$(dirname "$0")/one_byte_changed.sh" "$program" "$program"
}
delete_uninstall_entry() {
  wine reg delete "$entry" /f >/dev/null 2>&1
}
delete_service_a() {
  stop_service_a
  wine sc delete TessSvcA >/dev/null 2>&1
  for _ in $(seq 60); do
    [ -z "$(state_of TessSvcA || true)" ] && return 0
    sleep 0.5
  done
  fail "TessSvcA was not deleted"
}
# What a re-install killed after it kept the previous program aside leaves:
# the backup beside the new program, or the backup alone (killed before the
# new one was written).
leave_backup_a() {
  cp "$WINEPREFIX/drive_c/windows/system32/TessSvcA.exe" \
    "$WINEPREFIX/drive_c/windows/system32/TessSvcA.exe.previous"
}
leave_backup_alone_a() {
  mv "$WINEPREFIX/drive_c/windows/system32/TessSvcA.exe" \
    "$WINEPREFIX/drive_c/windows/system32/TessSvcA.exe.previous"
}
# A record set to run another program is a fault of the Linux tests only:
# Wine 8's sc has no config ("command not supported").
authorize_a="$(label "Authorizing TessSvcA in the firewall")OK"
authorize_b="$(label "Authorizing TessSvcB in the firewall")OK"
faults=(
  "stop_service_a|TessSvcA service: PROBLEM: it is not running|$(label "Starting TessSvcA service")OK|$authorize_a|$authorize_b"
  "change_program_a|TessSvcA.exe: PROBLEM: $system\\TessSvcA.exe is not a file signed by the publisher|$(label "Rewriting TessSvcA.exe")OK|$authorize_a|$authorize_b"
  "delete_uninstall_entry|Uninstall entry: PROBLEM: the uninstall entry is missing|$authorize_a|$authorize_b|$(label "Rewriting the uninstall entry")OK"
  "leave_backup_a|TessSvcA.exe: PROBLEM: an interrupted re-install left $system\\TessSvcA.exe.previous|$(label "Settling an interrupted re-install")OK (the written TessSvcA.exe kept)|$authorize_a|$authorize_b"
  "leave_backup_alone_a|TessSvcA.exe: PROBLEM: an interrupted re-install left $system\\TessSvcA.exe.previous|$(label "Settling an interrupted re-install")OK (the previous TessSvcA.exe put back)|$authorize_a|$authorize_b"
  "delete_service_a|TessSvcA service: PROBLEM: the service is not installed|$(label "Creating TessSvcA service")OK|$(label "Starting TessSvcA service")OK|$authorize_a|$authorize_b"
)

repairs() {
  tgsvc -i --no-display --i-accept-the-tg-eula --skip-tests
  [ $status -eq 0 ] || { fail "tgsvc.exe -i ended with $status: $(cat "$TG_WINE_DIR/err")"; return; }

  # --verify: only Wine's two firewall lines, and nothing written, the
  # install's log least of all.
  local before after log
  log=$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log
  cp "$log" "$TG_WINE_DIR/install.log"
  before=$(files_state)
  tgsvc --verify
  [ $status -eq 11 ] || fail "--verify after the install ended with $status, not 11"
  expect_text "--verify's output" "$(verify_lines)" "$(cat "$TG_WINE_DIR/out")"
  after=$(files_state)
  [ "$before" = "$after" ] || fail "--verify changed $(changed_files "$before" "$after")"
  cmp -s "$log" "$TG_WINE_DIR/install.log" || fail "--verify rewrote the install's log"

  # --repair as installed: its only mends are the firewall's, so of all
  # the files only its own log is new, and TessSvcA runs on as the same
  # process.
  local pid
  pid=$(service_a_pid)
  [ -n "$pid" ] || fail "no TessSvcA.exe process after the install"
  before=$(files_state)
  tgsvc --repair
  [ $status -eq 11 ] || fail "--repair as installed ended with $status, not 11"
  expect_text "--repair's output" "$(check_lines)" "$(cat "$TG_WINE_DIR/out")"
  expect_text "--repair's log" "$(
    printf '%s\r\n' "$authorize_a" "$authorize_b"
    check_lines
  )" \
    "$(repair_log)"
  after=$(files_state)
  local changed
  changed=$(changed_files "$before" "$after")
  [ "$changed" = "./windows/system32/LogFiles/Tessaguard/tgsvc.log " ] ||
    fail "--repair as installed changed: $changed"
  # The repair adds its lines after the install's, which stay whole.
  cmp -s -n "$(stat -c %s "$TG_WINE_DIR/install.log")" "$log" "$TG_WINE_DIR/install.log" ||
    fail "--repair did not keep the install's log"
  [ "$(service_a_pid)" = "$pid" ] || fail "--repair as installed restarted TessSvcA"

  local fault fields make problem
  for fault in "${faults[@]}"; do
    IFS='|' read -r -a fields <<<"$fault"
    make=${fields[0]}
    problem=${fields[1]}
    $make || fail "$make: the fault could not be made"
    tgsvc --verify
    [ $status -eq 11 ] || fail "$make: --verify ended with $status, not 11"
    expect_text "$make: --verify's output" "$(verify_lines "$problem")" "$(cat "$TG_WINE_DIR/out")"
    tgsvc --repair
    [ $status -eq 11 ] || fail "$make: --repair ended with $status, not 11"
    expect_text "$make: --repair's log" "$(
      printf '%s\r\n' "${fields[@]:2}"
      check_lines
    )" \
      "$(repair_log)"
    tgsvc --verify
    [ $status -eq 11 ] || fail "$make: --verify after the repair ended with $status, not 11"
    expect_text "$make: --verify after the repair" "$(verify_lines)" "$(cat "$TG_WINE_DIR/out")"
  done
}

# What a report says about its run ("ACTION SYSTEM's first word BITNESS
# VERDICT EXIT"), then one "LABEL: RESULT" line per stage.
report_summary() {
  /usr/bin/python3 -c '
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
machine = report["machine"]
print(report["action"], machine["system"].split()[0], machine["bitness"], report["verdict"],
      report["exitCode"])
for stage in report["stages"]:
    print(stage["label"] + ": " + stage["result"])' "$1"
}
# Validates C:\NAME against the schema; expects its summary's first line and,
# one a line, stage lines that it holds.
expect_report() {
  local name=$1 first=$2 stages=$3 file=$WINEPREFIX/drive_c/$1 summary
  /usr/bin/python3 -m jsonschema -i "$file" "$schema" >"$TG_WINE_DIR/schema" 2>&1 ||
    fail "$name does not follow the schema: $(cat "$TG_WINE_DIR/schema")"
  summary=$(report_summary "$file") || { fail "$name cannot be read"; return; }
  [ "${summary%%$'\n'*}" = "$first" ] || fail "$name says '${summary%%$'\n'*}', not '$first'"
  local missing
  if missing=$(grep -v -x -F -f <(echo "$summary") <<<"$stages"); then
    fail "$name lacks the stages: $missing"
  fi
}

# The deployment tool's view: the reports of an install with the tests and
# of a --verify, then the quiet uninstall from the entry.
deploys() {
  tgsvc -i --no-display --i-accept-the-tg-eula '--report=C:\install.json'
  [ $status -eq 0 ] || fail "tgsvc.exe -i with the tests ended with $status"
  expect_report install.json "install Windows 64 passed 0" "$(printf '%s\n' \
    "Searching for TessSvcA: None Found - OK" "Adding firewall rule for TessSvcB: OK" \
    "Checking TessSvcA Version: OK")"
  tgsvc --verify '--report=C:\verify.json'
  [ $status -eq 11 ] || fail "--verify ended with $status, not 11"
  expect_report verify.json "verify Windows 64 failed 11" "$(check_lines | tr -d '\r' |
    sed 's/: PROBLEM: .*/: PROBLEM/')"

  # Wine keeps no list of authorized programs (its registry has no firewall
  # policy, where Windows keeps one), so its firewall calls are what shows
  # the uninstall taking them off: they are traced on standard error.
  if wine reg query 'HKLM\System\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy' \
    >/dev/null 2>&1; then
    fail "Wine keeps a firewall policy now: read the list there"
  fi
  local quiet
  quiet=$(wine reg query "$entry" /v QuietUninstallString |
    sed -n 's/^ *QuietUninstallString *REG_EXPAND_SZ *\(.*\)\r$/\1/p')
  [ "$quiet" = "\"$system\\tgsvc.exe\" -u --no-display" ] ||
    fail "QuietUninstallString is '$quiet'"
  status=0
  WINEDEBUG=-all,fixme+hnetcfg timeout 300 "$TG_WINE" "$run_command_line" "$quiet" \
    >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
  [ $status -eq 0 ] || fail "the quiet uninstall ended with $status: $(cat "$TG_WINE_DIR/err")"
  # It ran without a display (DISPLAY is unset here) and ended by itself: a
  # box waiting for an answer would have held it. Whether it made a hidden
  # window cannot tell: the toolkit makes hidden ones for its own use, and
  # Wine's "no driver" note for one comes and goes with the timing.
  local name
  for name in TessSvcA TessSvcB; do
    [ -z "$(state_of $name || true)" ] || fail "$name is still a service"
  done
  if wine reg query "$entry" >/dev/null 2>&1; then fail "the Uninstall key stays"; fi
  local removed
  removed=$(sed -n 's/.*:fw_apps_Remove [0-9A-F]*, L"\(.*\)"\r\?$/\1/p' "$TG_WINE_DIR/err")
  [ "$removed" = "$(printf '%s\n' 'C:\\windows\\system32\\TessSvcA.exe' \
    'C:\\windows\\system32\\TessSvcB.exe')" ] ||
    fail "the uninstall took these off the firewall's list: '$removed'"
}

case $mode in
  repairs) start_wine_prefix && repairs ;;
  deploys)
    run_command_line=$3
    schema=$4
    start_wine_prefix && deploys
    ;;
  *)
    echo "usage: setup_health_test.sh repairs|deploys TGSVC_EXE [RUN_COMMAND_LINE_EXE SCHEMA]" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "tgsvc.exe: $mode as its output, its log and Wine show"
