# Checks of services under Wine's service manager, for the test scripts in
# this folder; sourced after scripts/lib/wine.sh.
#   fail TEXT       counts a failure in $failures and says it on stderr
#   sc ARGS...      Wine's sc.exe, its output appended to $sc_log
#   state_of NAME   the state that sc query shows (RUNNING, ...); empty when
#                   there is no such service
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
sc() {
  wine sc "$@" >>"$sc_log" 2>&1
}
state_of() {
  wine sc query "$1" 2>/dev/null | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}
