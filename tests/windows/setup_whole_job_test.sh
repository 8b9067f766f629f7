#!/usr/bin/env bash
# The whole job of the Windows setup program under Wine, in a fresh prefix
# and without a display, checked with Wine's own sc.exe and reg.exe and the
# files:
#   1. a first install as a game installer runs it on a machine in
#      test-signing mode, the service tests included: exit 0, the install's
#      lines, the test report with every stage's word (the driver loaded and
#      unloaded through TessSvcB),
#      "  Tests finished."; the same install of the Linux build on a fresh
#      machine in the same state (its firewall off, as Wine's reads) writes
#      the same log apart from what comparable_log.py sets aside;
#   2. the Uninstall key's values as reg.exe reads them;
#   3. a re-install over the running installation, TessSvcB and the driver
#      started through the services themselves: "Found - OK", all three
#      stopped and deleted, TessSvcA made and started again, the previous
#      TessSvcA.exe not kept once it runs;
#   4. the UninstallString run as Windows' list of programs runs it, with
#      --no-display appended as a deployment tool would: exit 0, the
#      uninstall's lines, the services gone, the copy's deletion pending.
#   setup_whole_job_test.sh TGSVC_EXE DATAGRAM_ASK_EXE RUN_COMMAND_LINE_EXE
#                           TESSSVCB_EXE TESSSVCK_SYS LINUX_BIN_DIR
set -euo pipefail
setup=$1
ask_program=$2
run_line_program=$3
service_b=$4
driver=$5
linux_bin=$6
here=$(dirname "$0")
source "$here/../../scripts/lib/wine.sh"
source "$here/sc_checks.sh"
source "$here/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY
for program in tgsvc wincompat; do
  [ -x "$linux_bin/$program" ] || {
    echo "the Linux build's $program is missing in $linux_bin (scripts/test builds it first)" >&2
    exit 1
  }
done

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
logs=$system/LogFiles/Tessaguard
sc_log=$TG_WINE_DIR/sc.log
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc'

# run_setup NAME ARGS...: tgsvc.exe with ARGS; its exit code in $status, its
# standard error in $TG_WINE_DIR/NAME.err, its log in $TG_WINE_DIR/NAME.log.
run_setup() {
  local name=$1
  shift
  status=0
  timeout 300 "$TG_WINE" "$@" >"$TG_WINE_DIR/$name.out" 2>"$TG_WINE_DIR/$name.err" || status=$?
  setup_log >"$TG_WINE_DIR/$name.log"
}
# crlf_only FILE: every line of FILE ends in CR LF, and no CR stands alone.
crlf_only() {
  ! grep -q $'[^\r]$\|^$' "$1" && [ "$(tr -cd '\r' <"$1" | wc -c)" = "$(wc -l <"$1")" ]
}

# A test machine: test-signing mode is on, as the boot options in the
# registry say, so the development-signed driver can load and the service
# tests run the whole driver check (without it they end the check after its
# first pass: setup_driver_check_test.sh).
wine reg add 'HKLM\SYSTEM\CurrentControlSet\Control' /v SystemStartOptions \
  /d ' TESTSIGNING  NOEXECUTE=OPTIN' /f >/dev/null 2>&1 || fail "reg add could not set the boot options"

# 1. The first install, tests included.
run_setup first "$setup" -i --no-display --i-accept-the-tg-eula
log=$(cat "$TG_WINE_DIR/first.log" && echo .)
log=${log%.}
[ $status -eq 0 ] || fail "the first install ended with $status: $(cat "$TG_WINE_DIR/first.err")"
crlf_only "$TG_WINE_DIR/first.log" || fail "a line of the log does not end in CR LF"
install_lines="$(transcript first_install)Starting Tessaguard Service Tests"
[[ $(progress_of "$log") == "$install_lines"* ]] ||
  fail "the install's lines differ: $(progress_of "$log" | cat -A | head -20)"
for line in "$(label "Checking TessSvcA service status")RUNNING" \
  "$(label "Checking TessSvcA Version")OK (1030)" \
  "$(label "Sending load packet to TessSvcB")SENT" \
  "$(label "Checking TessSvcK driver status")RUNNING" \
  "$(label "Stopping TessSvcK")STOPPED" \
  "$(label "Deleting TessSvcK")OK" \
  "$(label "Checking TessSvcK driver status")DELETED" \
  "$(label "Manually stopping TessSvcB")STOPPED" \
  "$(label "Removing test TessSvcB file")OK" \
  "  Tests finished." "  Tests completed successfully without error."; do
  grep -q -x -F "$line"$'\r' "$TG_WINE_DIR/first.log" || fail "the test report lacks \"$line\""
done
grep -q -F "TessSvcK loaded from a verified copy of \"C:\\users\\$(id -un)\\AppData\\Roaming\\TessSvcK.sys\"" \
  "$logs/TessSvcB.log" || fail "TessSvcB's log does not show the driver's load"
[ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not RUNNING after the first install"
[ -z "$(state_of TessSvcK)" ] || fail "the driver check left TessSvcK behind"

# The Linux build's same install, on a fresh machine whose firewall is off
# as Wine's reads (Wine's profile says the firewall is off).
machine=$TG_WINE_DIR/machine
mkdir "$machine"
WINCOMPAT_ROOT=$machine "$linux_bin/wincompat" firewall off >/dev/null
linux_status=0
WINCOMPAT_ROOT=$machine HOME=$machine timeout 300 "$linux_bin/tgsvc" -i --no-display \
  --i-accept-the-tg-eula >/dev/null 2>&1 || linux_status=$?
WINCOMPAT_ROOT=$machine "$linux_bin/wincompat" shutdown >/dev/null 2>&1 || true
[ $linux_status -eq 0 ] || fail "the Linux build's install ended with $linux_status"
linux_system=$machine/Windows/System32
"$here/comparable_log.py" "$linux_system/LogFiles/Tessaguard/tgsvc.log" "$linux_system" \
  "$machine/Users/$(id -un)/AppData/Roaming" >"$TG_WINE_DIR/linux.txt"
"$here/comparable_log.py" "$TG_WINE_DIR/first.log" 'C:\windows\system32' \
  "C:\\users\\$(id -un)\\AppData\\Roaming" >"$TG_WINE_DIR/windows.txt"
diff "$TG_WINE_DIR/linux.txt" "$TG_WINE_DIR/windows.txt" >"$TG_WINE_DIR/logs.diff" ||
  fail "the Linux and Windows logs differ (< Linux, > Windows): $(cat "$TG_WINE_DIR/logs.diff")"

# 2. The Uninstall key as reg.exe reads it.
copy='C:\windows\system32\tgsvc.exe'
bytes=0
for file in TessSvcA.exe TessSvcB.exe tgsvc.exe; do
  bytes=$((bytes + $(stat -c %s "$system/$file")))
done
help_link='https://www.tessaguard.example/index.php?page=tgsvcfaq.php'
expected_values=$(printf '%s\n' \
  "DisplayIcon    REG_EXPAND_SZ    $copy,0" \
  "DisplayName    REG_EXPAND_SZ    Tessaguard Services" \
  "DisplayVersion    REG_EXPAND_SZ    0.992" \
  "EstimatedSize    REG_DWORD    $(printf '0x%x' $(((bytes + 1023) / 1024)))" \
  "HelpLink    REG_EXPAND_SZ    $help_link" \
  'InstallLocation    REG_EXPAND_SZ    C:\windows\system32' \
  "NoModify    REG_DWORD    0x1" \
  "NoRepair    REG_DWORD    0x1" \
  "Publisher    REG_EXPAND_SZ    Brightfold, Inc." \
  "QuietUninstallString    REG_EXPAND_SZ    \"$copy\" -u --no-display" \
  "UninstallString    REG_EXPAND_SZ    \"$copy\" -u" \
  "URLInfoAbout    REG_EXPAND_SZ    $help_link" | sort)
values=$(wine reg query "$uninstall_key" | tr -d '\r' | sed -n 's/^    //p' | sort)
[ "$values" = "$expected_values" ] ||
  fail "the Uninstall key reads back otherwise:$(diff <(echo "$expected_values") <(echo "$values"))"

# 3. TessSvcB started by TessSvcA and the driver loaded by TessSvcB, each
# from a signed file named in a request, as the tests do; then the
# re-install over all three running.
cp "$ask_program" "$TG_WINE_DIR/datagram_ask.exe"
mkdir "$WINEPREFIX/drive_c/handed"
cp "$service_b" "$WINEPREFIX/drive_c/handed/TessSvcB.exe"
cp "$driver" "$WINEPREFIX/drive_c/handed/TessSvcK.sys"
reply=$(ask "$(value_of TessSvcA Port)" 'lC:\handed\TessSvcB.exe')
[ "$reply" = l1 ] || fail "TessSvcA answered \"$reply\" to the start request, not l1"
wait_for_state TessSvcB RUNNING 30 || fail "TessSvcB is not RUNNING before the re-install"
ask "$(value_of TessSvcB Port)" 'LC:\handed\TessSvcK.sys' 2 >/dev/null
wait_for_state TessSvcK RUNNING 30 || fail "TessSvcK is not RUNNING before the re-install"
starts_before=$(grep -c "listening on 127.0.0.1" "$logs/TessSvcA.log" || true)

run_setup reinstall "$setup" -i --no-display --i-accept-the-tg-eula --skip-tests
[ $status -eq 0 ] || fail "the re-install ended with $status: $(cat "$TG_WINE_DIR/reinstall.err")"
grep -q -x -F "$(label "Searching for TessSvcA")Found - OK"$'\r' "$TG_WINE_DIR/reinstall.log" ||
  fail "the re-install did not find the running installation: $(cat -A "$TG_WINE_DIR/reinstall.log")"
for name in TessSvcB TessSvcK; do
  [ -z "$(state_of "$name")" ] || fail "the re-install left $name ($(state_of "$name"))"
done
grep -q "TessSvcB stopped" "$logs/TessSvcB.log" || fail "TessSvcB was not stopped"
[ "$(state_of TessSvcA)" = RUNNING ] || fail "TessSvcA is not RUNNING after the re-install"
[ ! -e "$system/TessSvcA.exe.previous" ] || fail "the re-install kept the previous TessSvcA.exe"
grep -q "TessSvcA stopped" "$logs/TessSvcA.log" || fail "the running TessSvcA was not stopped"
starts_after=$(grep -c "listening on 127.0.0.1" "$logs/TessSvcA.log" || true)
[ "$starts_after" -eq $((starts_before + 1)) ] ||
  fail "TessSvcA started $((starts_after - starts_before)) times in the re-install, not once"

# 4. The UninstallString, run as the list runs it, with --no-display.
line=$(wine reg query "$uninstall_key" /v UninstallString | tr -d '\r' |
  sed -n 's/^ *UninstallString *REG_EXPAND_SZ *//p')
status=0
timeout 300 "$TG_WINE" "$run_line_program" "$line --no-display" >"$TG_WINE_DIR/uninstall.out" \
  2>"$TG_WINE_DIR/uninstall.err" || status=$?
[ $status -eq 0 ] || fail "\"$line --no-display\" ended with $status: $(cat "$TG_WINE_DIR/uninstall.err")"
uninstall_lines=$(transcript uninstall)
log=$(setup_log && echo .)
log=${log%.}
[ "$(progress_of "$log")" = "$uninstall_lines" ] ||
  fail "the uninstall's lines differ:$(diff <(cat -A <<<"$uninstall_lines") <(progress_of "$log" | cat -A))"
for name in TessSvcA TessSvcB TessSvcK; do
  [ -z "$(state_of "$name")" ] || fail "$name is still a service after the uninstall"
done
for file in TessSvcA.exe TessSvcB.exe drivers/TessSvcK.sys; do
  [ ! -e "$system/$file" ] || fail "$file stays after the uninstall"
done
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Uninstall key stays"
pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations 2>/dev/null | tr -d '\r')
[[ $pending == *"REG_MULTI_SZ    \\??\\$copy\\0"* ]] ||
  fail "the copy's deletion is not pending: $pending"

if [ $failures -ne 0 ]; then
  for file in "$sc_log" "$logs/TessSvcA.log" "$logs/TessSvcB.log"; do
    echo "--- $file:" >&2
    cat "$file" >&2 2>/dev/null || true
  done
  exit 1
fi
echo "install with tests, the Linux build's log, the Uninstall key, re-install and uninstall under Wine: as the log, sc and reg show"
