#!/bin/sh
# Each program given is stripped (no debug information of its own), names
# its debug file in a debug link, and that file beside it holds the debug
# information.
#   debug_link_check.sh PROGRAM...
for program in "$@"; do
  sections=$(readelf -S -W "$program") || exit 1
  if ! echo "$sections" | grep -q ' \.gnu_debuglink '; then
    echo "$program: no debug link" >&2
    exit 1
  fi
  if echo "$sections" | grep -q ' \.debug_info '; then
    echo "$program: carries its debug information" >&2
    exit 1
  fi
  if ! readelf -S -W "$program.debug" | grep -q ' \.debug_info '; then
    echo "$program.debug: no debug information" >&2
    exit 1
  fi
  if ! readelf -p .gnu_debuglink "$program" | grep -q "$(basename "$program")\.debug"; then
    echo "$program: its debug link names another file" >&2
    exit 1
  fi
done
