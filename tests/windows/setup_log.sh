# shellcheck shell=bash
# The setup program's log as the Windows tests read it; sourced after
# scripts/lib/wine.sh.
#   label TEXT            a stage label as the log pads it: to 35 characters
#   crlf LINE...          each line ended in CR LF, as the log writes it
#   transcript NAME       the progress text of tests/transcripts/NAME.txt
#                         (first_install, uninstall) as this log writes it:
#                         lines ended in CR LF, Wine's system directory, the
#                         last line without its end (the log goes on with it)
#   progress_of LOG       the log after the banner (a line without its end)
#   setup_log             the prefix's tgsvc.log, whole
label() {
  printf '%-35s' "$1"
}
crlf() {
  printf '%s\r\n' "$@"
}
tg_transcripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../transcripts" && pwd)
transcript() {
  local text
  text=$(sed -e 's/{TessSvcA\.exe path}/C:\\windows\\system32\\TessSvcA.exe/' -e 's/$/\r/' \
    "$tg_transcripts/$1.txt")
  printf '%s' "${text%$'\r'}"
}
progress_of() {
  printf '%s' "${1#*  Tessaguard DLL Install Files Included}"
}
setup_log() {
  cat "$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log" 2>/dev/null || true
}
