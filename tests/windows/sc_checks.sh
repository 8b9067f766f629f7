# shellcheck shell=bash
# Checks of services under Wine's service manager, for the test scripts in
# this folder; sourced after scripts/lib/wine.sh.
#   fail TEXT       counts a failure in $failures and says it on stderr
#                   (scripts/lib/failures.sh)
#   sc ARGS...      Wine's sc.exe, its output appended to $sc_log
#   state_of NAME   the state that sc query shows (RUNNING, ...); empty when
#                   there is no such service
#   wait_for_state NAME STATE [SECONDS]   up to SECONDS (10 unless given)
#   value_of SERVICE VALUE   the service's DWORD value in decimal; empty when
#                   missing
#   ask PORT TEXT [SECONDS]  the reply of $TG_WINE_DIR/datagram_ask.exe to
#                   TEXT; empty when none came
#   service_a_pid   the process id of the running TessSvcA.exe: Wine 8's sc
#                   has no queryex and its tasklist lists nothing, so Wine's
#                   debugger lists the processes
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/failures.sh"
sc() {
  wine sc "$@" >>"${sc_log:?sc_log names the log of sc}" 2>&1
}
state_of() {
  wine sc query "$1" 2>/dev/null | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}
wait_for_state() {
  local _
  for _ in $(seq $((${3:-10} * 5))); do
    [ "$(state_of "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
value_of() {
  local hex
  hex=$(wine reg query "HKLM\\SOFTWARE\\Brightfold\\$1" /v "$2" 2>/dev/null |
    sed -n 's/.*REG_DWORD *0x\([0-9a-fA-F]*\).*/\1/p')
  [ -n "$hex" ] && echo $((16#$hex))
  return 0
}
ask() {
  wine "$TG_WINE_DIR/datagram_ask.exe" "$@" 2>/dev/null || true
}
service_a_pid() {
  wine winedbg --command "info proc" 2>/dev/null |
    sed -n "s/^[ =]*\([0-9a-f]\{8\}\) .*'TessSvcA\.exe'.*/\1/p"
}
