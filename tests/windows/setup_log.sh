# shellcheck shell=bash
# The setup program's log as the Windows tests read it; sourced after
# scripts/lib/wine.sh.
#   label TEXT            a stage label as the log pads it: to 35 characters
#   crlf LINE...          each line ended in CR LF, as the log writes it
#   first_install_lines   the stage lines of a first install after the
#                         banner, up to "Installation Finished." and its
#                         blank line, with Wine's system directory
#   progress_of LOG       the log after the banner (a line without its end)
#   setup_log             the prefix's tgsvc.log, whole
label() {
  printf '%-35s' "$1"
}
crlf() {
  printf '%s\r\n' "$@"
}
first_install_lines() {
  crlf "$(label "Checking user is Administrator")OK" \
    "$(label "Checking Administrator privileges")OK" \
    "$(label "Opening Service Control Manager")OK" \
    "$(label "Searching for TessSvcA")None Found - OK" \
    "$(label "Extracting TessSvcA service")OK" \
    "$(label "Verifying service authenticity")OK" \
    "$(label "Installing Tessaguard service")OK" \
    $'\tInstalled at "C:\\windows\\system32\\TessSvcA.exe"' \
    "serviceInstallFile does exist" \
    "$(label "Checking Tessaguard service status")STOPPED" \
    "$(label "Starting Tessaguard service")OK" \
    "$(label "Adding firewall rule for TessSvcA")OK" \
    "$(label "Adding firewall rule for TessSvcB")OK" \
    "Installation Finished." ""
}
progress_of() {
  printf '%s' "${1#*  Tessaguard DLL Install Files Included}"
}
setup_log() {
  cat "$WINEPREFIX/drive_c/windows/system32/LogFiles/Tessaguard/tgsvc.log" 2>/dev/null || true
}
