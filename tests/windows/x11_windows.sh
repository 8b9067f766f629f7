# shellcheck shell=bash
# The windows of one Wine program on the X display in $DISPLAY, found by
# their titles and driven with keys as a player drives them (xdotool), for
# the test scripts in this folder. Sourced after scripts/lib/wine.sh. Every
# wait is bounded; a window id is only ever asked about with a time limit,
# since X may hand a gone window's id to another.
#   window_of PID REGEX SECONDS   prints the id of the program's first
#                                 visible window whose title matches REGEX
#   wait_for_title ID REGEX SECONDS    the window's title comes to match
#   wait_until_gone ID SECONDS    the window is no longer shown
#   wait_until_drawn ID           two pictures in a row agree (up to 10 s)
#   press ID KEYS...              focuses the window and presses the keys
#   picture ID FILE               saves the window as drawn, as PNG
#   screen_picture FILE           saves the whole screen

# A bounded X client.
x11() {
  timeout 20 "$@" 2>/dev/null
}

window_of() {
  local pid=$1 regex=$2 deadline=$((SECONDS + $3)) id
  while [ $SECONDS -lt $deadline ]; do
    # --all: every condition must hold (xdotool's default is any of them).
    id=$(x11 xdotool search --all --onlyvisible --pid "$pid" --name "$regex" | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

wait_for_title() {
  local id=$1 regex=$2 deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    x11 xdotool getwindowname "$id" | grep -q -E "$regex" && return 0
    sleep 0.2
  done
  return 1
}

wait_until_gone() {
  local id=$1 deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    x11 xwininfo -id "$id" | grep -q IsViewable || return 0
    sleep 0.2
  done
  return 1
}

# Texts and buttons are painted after the events that changed them, and a
# window is mapped before its contents are drawn: a key pressed too early is
# lost, and a picture taken too early is half empty.
wait_until_drawn() {
  local id=$1 deadline=$((SECONDS + 10)) previous="" current
  while [ $SECONDS -lt $deadline ]; do
    current=$(x11 import -window "$id" -depth 8 ppm:- | md5sum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
    sleep 0.3
  done
  return 1
}

press() {
  local id=$1
  shift
  wait_until_drawn "$id" || true
  x11 xdotool windowfocus --sync "$id" key --clearmodifiers "$@"
}

picture() {
  wait_until_drawn "$1" || true
  x11 import -window "$1" "$2"
}

screen_picture() {
  x11 import -window root "$1"
}
