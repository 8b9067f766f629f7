#!/usr/bin/env bash
# Copies a signed file with the byte a third of the way in changed (one
# more, modulo 256): inside what its signature covers, so the copy no
# longer matches it.
#   one_byte_changed.sh SIGNED OUT
set -euo pipefail
cp "$1" "$2.partial"
offset=$(($(stat -c %s "$2.partial") / 3))
byte=$(od -An -tu1 -j "$offset" -N1 "$2.partial" | tr -d ' ')
printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" |
  dd of="$2.partial" bs=1 seek="$offset" conv=notrunc status=none
mv "$2.partial" "$2"
