#!/usr/bin/env bash
# Two links of the same objects give the same program: the link command that
# the build ran for OUTPUT is run twice more (a second apart, so a time stamp
# in the image would show), into two other files, and both are stripped as
# the build strips before signing; their bytes must be equal.
#   reproducible_link_test.sh BUILD_DIR OUTPUT STRIP_COMMAND...
#   (OUTPUT: bin/tgsvc.exe; STRIP_COMMAND: the build's, environment and all)
set -euo pipefail
build=$1
output=$2
strip=("${@:3}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ninja's last command for the output: the link, then the signing steps.
command=$(ninja -C "$build" -t commands "$output" | tail -1)
command=${command#: && }
link=${command%% && cd *}
[ "$link" != "$command" ] || { echo "no link command found for $output" >&2; exit 1; }

for copy in first second; do
  relinked=$(printf '%s' "$link" |
    sed -e "s| -o $output | -o $work/$copy.exe |" -e "s|--out-implib,[^ ]*|--out-implib,$work/$copy.dll.a|")
  (cd "$build" && eval "$relinked")
  "${strip[@]}" "$work/$copy.exe"
  sleep 1
done
cmp "$work/first.exe" "$work/second.exe" || { echo "two links of $output differ" >&2; exit 1; }
echo "two links of $output: the same $(stat -c %s "$work/first.exe") bytes"
