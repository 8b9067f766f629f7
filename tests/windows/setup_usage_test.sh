#!/usr/bin/env bash
# tgsvc.exe under Wine, in a fresh prefix and without an X display: a command
# line that asks for help or is wrong ends with exit code 2 and the usage
# text on standard error (no box can be shown, so none waits).
#   setup_usage_test.sh TGSVC_EXE
set -euo pipefail
setup=$1
source "$(dirname "$0")/../../scripts/lib/wine.sh"
unset DISPLAY WAYLAND_DISPLAY

source "$(dirname "$0")/../../scripts/lib/failures.sh"

start_wine_prefix
# Each case: the arguments, then a line its standard error must hold.
cases=(
  "--help|Usage: tgsvc "
  "-h|  --i-accept-the-tg-eula  "
  "--no-such-switch|Unknown long option 'no-such-switch'"
  "--install-dlls|  **ERROR: Error in command-line option specified."
)
for case in "${cases[@]}"; do
  arguments=${case%%|*}
  expected=${case#*|}
  status=0
  # Standard error goes to a file, not a pipe: the first program that makes
  # a window in a prefix starts Wine's desktop process, which inherits the
  # pipe and would hold a reader until the server ends (2 minutes).
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout 120 "$TG_WINE" "$setup" $arguments >/dev/null 2>"$TG_WINE_DIR/err" || status=$?
  errors=$(cat "$TG_WINE_DIR/err")
  [ $status -eq 2 ] || fail "tgsvc.exe $arguments ended with $status, not 2"
  grep -q -F -- "$expected" <<<"$errors" || fail "tgsvc.exe $arguments: no \"$expected\" in: $errors"
  grep -q -F -- "--no-display" <<<"$errors" || fail "tgsvc.exe $arguments: no usage text in: $errors"
done
[ $failures -eq 0 ] || exit 1
echo "tgsvc.exe: ${#cases[@]} command lines end with 2 and the usage text"
