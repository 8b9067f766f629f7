# shellcheck shell=bash
# Wine for the Windows build: each user of these functions gets a prefix of
# its own in a temporary directory, so runs side by side never share a Wine
# server, a registry or a service database.
#
# start_wine_prefix: makes a fresh prefix, exports WINEPREFIX and WINEDEBUG
# (-all unless set), and keeps its Wine server running until
# stop_wine_prefix, which the calling script's exit runs: services and
# drivers started in the prefix live as long as its server does.
# wine: runs a Windows program (Wine's own sc.exe, reg.exe, or a path) there.
TG_WINE=${TG_WINE:-/usr/lib/wine/wine64}
TG_WINESERVER=${TG_WINESERVER:-/usr/lib/wine/wineserver}

wine() {
  "$TG_WINE" "$@"
}

start_wine_prefix() {
  TG_WINE_DIR=$(mktemp -d)
  export WINEPREFIX=$TG_WINE_DIR/prefix
  export WINEDEBUG=${WINEDEBUG:--all}
  # No .NET or HTML engine in the prefix: nothing here needs them, and
  # without them the first start asks for no download.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Runs before whatever the caller's exit already does (an X server's stop).
  local previous
  previous=$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")
  # shellcheck disable=SC2064  # the earlier trap's text, taken now on purpose
  trap "stop_wine_prefix; $previous" EXIT
  # Wine's first start now and then fails to load its own DLLs on a busy
  # machine ("could not load kernel32.dll"): one more try in a clean prefix.
  if ! make_wine_prefix && ! { discard_wine_prefix && make_wine_prefix; }; then
    echo "Wine could not make a prefix:" >&2
    cat "$TG_WINE_DIR/wineboot.log" >&2
    return 1
  fi
  # The first start's own processes end first (until then the service
  # database is locked). Then the server stays between one Wine command and
  # the next (by default it ends, with the services and drivers, 3 s after
  # the last program): up to 2 minutes, so that even a caller killed before
  # stop_wine_prefix leaves no server behind for long.
  timeout 120 "$TG_WINESERVER" -w
  "$TG_WINESERVER" -p120
}

make_wine_prefix() {
  timeout 300 "$TG_WINE" wineboot --init >"$TG_WINE_DIR/wineboot.log" 2>&1
}

# The half-made prefix gone, its server ended, ready for another try.
discard_wine_prefix() {
  "$TG_WINESERVER" -k 2>/dev/null || true
  timeout 60 "$TG_WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}

stop_wine_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$TG_WINESERVER" -k 2>/dev/null || true
    timeout 60 "$TG_WINESERVER" -w 2>/dev/null || true
  fi
  [ -n "${TG_WINE_DIR:-}" ] && rm -rf "$TG_WINE_DIR"
  return 0
}

# leftover_wine_processes: the processes that run in a Wine prefix which no
# longer exists (one that stop_wine_prefix removed), one "PID COMMAND" line
# each. A test's prefix is removed when it ends, so whatever such a line
# names outlived its test.
leftover_wine_processes() {
  local environ pid prefix
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    prefix=$(tr '\0' '\n' 2>/dev/null <"$environ" | sed -n 's/^WINEPREFIX=//p')
    if [ -z "$prefix" ] || [ -d "$prefix" ]; then continue; fi
    echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  done
  return 0
}
