#!/usr/bin/env bash
# Several games' setup programs on one machine, under Wine, in a fresh prefix
# and without a display, each run as a game installer runs it:
#   - a newer setup program installs; the older tgsvc.exe's -i (with its
#     service tests) keeps it: the NOTE line, DisplayVersion, TessSvcA's
#     Version and its running process unchanged; the newer one's --verify
#     then finds nothing older;
#   - two games install with --game; one game's `-u --game=ID --no-display`
#     leaves the other's TessSvcA running and the entry in place; the
#     entry's QuietUninstallString, run as the list of programs runs it,
#     removes everything, the empty vendor key included;
#   - setup programs named new.exe, old.exe and other-game-tgsvc.exe leave
#     one uninstaller copy, tgsvc.exe.
#   setup_games_test.sh TGSVC_EXE NEWER_TGSVC_EXE RUN_COMMAND_LINE_EXE NEWER_VERSION
set -euo pipefail
setup=$1
newer=$2
run_command_line=$3
newer_version=$4
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"
source "$(dirname "$0")/setup_log.sh"
unset DISPLAY WAYLAND_DISPLAY

entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessaguardSvc'
install=(-i --no-display --i-accept-the-tg-eula --skip-tests)

# Runs a setup program with the arguments; its exit code in $status.
run() {
  status=0
  timeout 300 "$TG_WINE" "$@" >"$TG_WINE_DIR/out" 2>"$TG_WINE_DIR/err" || status=$?
}
expect_done() {
  run "$@"
  [ $status -eq 0 ] || fail "$(basename "$1") ${*:2} ended with $status: $(setup_log)"
}
display_version() {
  wine reg query "$entry" /v DisplayVersion 2>/dev/null |
    sed -n 's/^ *DisplayVersion *REG_EXPAND_SZ *\(.*\)\r$/\1/p'
}
# TessSvcA's Version once its service has written it.
service_version() {
  local value
  for _ in $(seq 50); do
    value=$(value_of TessSvcA Version)
    [ -n "$value" ] && echo "$value" && return 0
    sleep 0.2
  done
}
# The entry's QuietUninstallString, run as the list of programs runs it.
quiet_uninstall() {
  local quiet
  quiet=$(wine reg query "$entry" /v QuietUninstallString |
    sed -n 's/^ *QuietUninstallString *REG_EXPAND_SZ *\(.*\)\r$/\1/p')
  run "$run_command_line" "$quiet"
  [ $status -eq 0 ] || fail "the quiet uninstall ended with $status: $(setup_log)"
}
expect_all_removed() {
  [ -z "$(state_of TessSvcA || true)" ] || fail "$1: TessSvcA is still a service"
  [ ! -e "$system/TessSvcA.exe" ] || fail "$1: TessSvcA.exe stays"
  if wine reg query "$entry" >/dev/null 2>&1; then fail "$1: the Uninstall key stays"; fi
  if wine reg query 'HKLM\SOFTWARE\Brightfold' >/dev/null 2>&1; then
    fail "$1: the empty vendor key stays"
  fi
}

newer_installation_is_kept() {
  expect_done "$newer" "${install[@]}"
  [ "$(display_version)" = "$newer_version" ] || fail "the newer install registered $(display_version)"
  local version pid
  version=$(service_version)
  pid=$(service_a_pid)
  [ -n "$pid" ] || fail "the newer TessSvcA does not run"
  expect_done "$setup" -i --no-display --i-accept-the-tg-eula --game=OlderGame
  local progress expected
  progress=$(progress_of "$(setup_log)")
  expected=$(crlf "$(label "Opening Service Control Manager")OK" \
    "$(label "Searching for TessSvcA")Found - OK" \
    "NOTE:  A newer version ($newer_version) is installed: it is kept." \
    "$(label "Recording game OlderGame")OK" "Installation Finished.")
  [[ $progress == *"$expected"* ]] || fail "the older -i logged: $progress"
  [[ $progress == *"Starting Tessaguard Service Tests"* ]] || fail "the service tests did not run"
  [ "$(display_version)" = "$newer_version" ] || fail "DisplayVersion went to $(display_version)"
  [ "$(service_version)" = "$version" ] || fail "TessSvcA's Version went from $version"
  [ "$(service_a_pid)" = "$pid" ] || fail "the newer TessSvcA was stopped"
  run "$newer" --verify
  grep -q -F 'Registered version: OK' "$TG_WINE_DIR/out" ||
    fail "the newer --verify: $(cat "$TG_WINE_DIR/out")"
  grep -q -F 'Games: OlderGame' "$TG_WINE_DIR/out" ||
    fail "--verify names no game: $(cat "$TG_WINE_DIR/out")"
  quiet_uninstall
  expect_all_removed "the newer installation's uninstall"
}

one_game_leaves_the_other_its_services() {
  expect_done "$setup" "${install[@]}" --game=GameA
  expect_done "$setup" "${install[@]}" --game=GameB
  local pid
  pid=$(service_a_pid)
  # What a game's own uninstaller runs.
  expect_done "$setup" -u --game=GameA --no-display
  local expected
  expected=$(crlf "$(label "Removing game GameA")OK" \
    "NOTE:  Still needed by GameB: the services are kept.")
  [[ $(progress_of "$(setup_log)") == *"$expected"* ]] ||
    fail "GameA's uninstall logged: $(setup_log)"
  [ "$(state_of TessSvcA)" = RUNNING ] || fail "GameB's TessSvcA does not run"
  [ "$(service_a_pid)" = "$pid" ] || fail "GameB's TessSvcA was stopped"
  wine reg query "$entry" >/dev/null 2>&1 || fail "GameA's uninstall removed the entry"
  quiet_uninstall
  expect_all_removed "the list's uninstall"
}

copies_take_one_name() {
  local folder=$WINEPREFIX/drive_c/downloads name
  mkdir -p "$folder"
  for name in new.exe old.exe other-game-tgsvc.exe; do
    cp "$setup" "$folder/$name"
    expect_done "$folder/$name" "${install[@]}"
    [ ! -e "$system/$name" ] || fail "$name left a copy of its own name"
  done
  cmp -s "$setup" "$system/tgsvc.exe" || fail "tgsvc.exe is not the setup program"
  [ "$(wine reg query "$entry" /v UninstallString | tr -d '\r' |
    sed -n 's/^ *UninstallString *REG_EXPAND_SZ *//p')" = '"C:\windows\system32\tgsvc.exe" -u' ] ||
    fail "UninstallString names another copy"
}

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
newer_installation_is_kept
one_game_leaves_the_other_its_services
copies_take_one_name
[ $failures -eq 0 ] || exit 1
