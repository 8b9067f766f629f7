# shellcheck shell=bash
# The failed checks of a test script, counted: the script goes on to its
# other checks and ends with 1 once all have run ([ $failures -eq 0 ] ||
# exit 1).
#   fail TEXT   says "FAIL: TEXT" on standard error and counts it in $failures
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
