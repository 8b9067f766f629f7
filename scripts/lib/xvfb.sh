# shellcheck shell=bash
# start_xvfb: starts a virtual X display, exports DISPLAY, and stops the
# server when the calling script exits. Xvfb picks a free display number
# itself (-displayfd), so scripts running side by side never share one.
# -noreset: by default the server resets whenever its last client leaves,
# and a program connecting during that reset is dropped ("Can't open
# display", "Unable to initialize GTK+"); tests start and end GUI programs
# back to back, so one in a few hundred met a reset.
start_xvfb() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local tries=0
  until [ -s "$number_file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start" >&2
      rm -f "$number_file"
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -n 1 "$number_file")"
  export DISPLAY
  rm -f "$number_file"
}
