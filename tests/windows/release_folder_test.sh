#!/usr/bin/env bash
# scripts/release over the built programs (--no-build): the folder holds the
# shippable files and nothing else, its checksums verify, the program is the
# build's signed tgsvc.exe, and the exit codes are valid JSON.
#   release_folder_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
built=$build_dir/bin/tgsvc.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/failures.sh"

"$source_dir/scripts/release" --no-build --build-dir "$build_dir" --out "$work/release" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log" >&2; fail "scripts/release failed"; }
files=$(find "$work/release" -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
[ "$files" = "SHA256SUMS exit-codes.json tgsvc.exe " ] || fail "the release folder holds: $files"
(cd "$work/release" && sha256sum --quiet -c SHA256SUMS) || fail "the checksums do not verify"
listed=$(awk '{print $2}' "$work/release/SHA256SUMS" | sort | tr '\n' ' ')
[ "$listed" = "exit-codes.json tgsvc.exe " ] || fail "SHA256SUMS lists: $listed"
cmp -s "$built" "$work/release/tgsvc.exe" || fail "tgsvc.exe is not the build's"
python3 -c '
import json, sys
codes = json.load(open(sys.argv[1]))["exitCodes"]
sys.exit(not codes or not all(c["meaning"] and c["forDeploymentTools"] for c in codes))
' "$work/release/exit-codes.json" || fail "exit-codes.json lacks its table"

[ $failures -eq 0 ] || exit 1
echo "release folder: $files"
