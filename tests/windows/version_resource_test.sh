#!/usr/bin/env bash
# A Windows program's version resource holds the product's name, maker and
# version: each name in the string table is followed by its value.
#   version_resource_test.sh PROGRAM ORIGINAL_FILENAME VERSION
set -euo pipefail
program=$1
file_name=$2
version=$3
source "$(dirname "$0")/../../scripts/lib/failures.sh"
table=$(strings -el "$program")
for pair in "CompanyName=Brightfold, Inc." "ProductName=Tessaguard" "FileVersion=$version" \
            "ProductVersion=$version" "OriginalFilename=$file_name"; do
  name=${pair%%=*}
  value=${pair#*=}
  if ! grep -A1 -x -F "$name" <<<"$table" | tail -n 1 | grep -q -x -F "$value"; then
    fail "$(basename "$program"): $name is not \"$value\""
  fi
done
[ $failures -eq 0 ] || exit 1
echo "$(basename "$program"): version $version of Brightfold, Inc.'s Tessaguard"
