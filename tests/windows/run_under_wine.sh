#!/usr/bin/env bash
# Runs a Windows test program under Wine, in a fresh prefix of its own that
# is removed afterwards, and ends with the program's exit code.
#   run_under_wine.sh PROGRAM [NAME=PATH]...
# Each NAME=PATH is exported as NAME with PATH, a path on the build machine,
# in its Windows form (Wine shows the build machine's root as drive Z:).
set -euo pipefail
program=$1
shift
source "$(dirname "$0")/../../scripts/lib/wine.sh"

for setting in "$@"; do
  name=${setting%%=*}
  path=$(realpath "${setting#*=}")
  export "$name=Z:${path//\//\\}"
done

start_wine_prefix
status=0
wine "$program" || status=$?
exit $status
