#!/usr/bin/env bash
# TessSvcA.exe and TessSvcB.exe under Wine, in a fresh prefix. Each is made
# an own-process service with Wine's sc.exe, started (RUNNING, its "Port"
# written), asked for its version over UDP (its version text comes back),
# and stopped (STOPPED, "Port" back to 0, the stop in its log). TessSvcA then
# takes start requests from a program of the machine: a path that is not
# full is dropped, an unsigned TessSvcB is refused ("l0", the reason in the
# log, no TessSvcB made), a signed one starts TessSvcB from a copy in the
# system directory ("l1"). TessSvcB takes load requests the same way (an
# unsigned driver refused, a signed one loaded from a copy in the drivers
# directory). Started by hand, a service program says what it is and ends
# with 1.
#   service_programs_test.sh TESSSVCA_EXE TESSSVCB_EXE TESSSVCK_SYS DATAGRAM_ASK_EXE BUILD_VERSION_CPP
set -euo pipefail
service_a=$1
service_b=$2
driver=$3
ask_program=$4
version=$(sed -n 's/^#define TG_SERVICE_VERSION \([0-9]*\)$/\1/p' "$5")
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/sc_checks.sh"

start_wine_prefix
system=$WINEPREFIX/drive_c/windows/system32
logs=$system/LogFiles/Tessaguard
cp "$service_a" "$system/TessSvcA.exe"
cp "$service_b" "$system/TessSvcB.exe"
cp "$ask_program" "$TG_WINE_DIR/datagram_ask.exe"
sc_log=$TG_WINE_DIR/sc.log

# wait_for_line FILE TEXT: up to 10 s for a line with TEXT.
wait_for_line() {
  local _
  for _ in $(seq 50); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# start_and_ask NAME: made, started and answering; leaves it RUNNING and its
# port in $port.
start_and_ask() {
  local name=$1 reply
  sc create "$name" binPath= "C:\\windows\\system32\\$name.exe" || fail "sc create $name"
  [ "$(state_of "$name")" = STOPPED ] || fail "a created $name is not STOPPED"
  sc start "$name" || fail "sc start $name"
  wait_for_state "$name" RUNNING || fail "$name is not RUNNING after sc start"
  port=$(value_of "$name" Port)
  if [ -z "$port" ] || [ "$port" -eq 0 ]; then
    fail "$name wrote no Port"
    return
  fi
  reply=$(ask "$port" v)
  [ "$reply" = "$name version $version" ] || fail "$name answered \"$reply\" to a version request"
  grep -q "listening on 127.0.0.1 port $port" "$logs/$name.log" ||
    fail "$name did not log its port"
}

# stop NAME: stopped, its port gone, the stop logged.
stop() {
  local name=$1
  sc stop "$name" || fail "sc stop $name"
  wait_for_state "$name" STOPPED || fail "$name is not STOPPED after sc stop"
  [ "$(value_of "$name" Port)" = 0 ] || fail "$name left its Port behind"
  grep -q "$name stopped" "$logs/$name.log" || fail "$name did not log its stop"
}

start_and_ask TessSvcB
[ "$(value_of TessSvcB Instance)" = 1 ] || fail "TessSvcB's first Instance is not 1"
stop TessSvcB
sc delete TessSvcB || fail "sc delete TessSvcB"
rm "$system/TessSvcB.exe"

start_and_ask TessSvcA
[ "$(value_of TessSvcA Version)" = "$version" ] || fail "TessSvcA's Version is not $version"

# Start requests from a program of the machine's administrator.
handed=$WINEPREFIX/drive_c/handed
mkdir "$handed"
osslsigncode remove-signature -in "$service_b" -out "$handed/unsigned.exe" >/dev/null
cp "$service_b" "$handed/signed.exe"
# A path that is not a drive and its root is no request: dropped unanswered.
for relative in '\handed\signed.exe' 'C:handed\signed.exe' 'handed\signed.exe'; do
  reply=$(ask "$port" "l$relative" 2)
  [ -z "$reply" ] || fail "a start request for \"$relative\" was answered \"$reply\""
done
[ "$(grep -c 'start request: not a full path' "$logs/TessSvcA.log")" = 3 ] ||
  fail "the start requests for paths that are not full were not dropped as such"
reply=$(ask "$port" 'lC:\handed\unsigned.exe')
[ "$reply" = l0 ] || fail "an unsigned TessSvcB was answered \"$reply\", not l0"
grep -qF 'TessSvcB not started from "C:\handed\unsigned.exe": not a file signed by the publisher (l0); reason: no valid signature by the publisher' \
  "$logs/TessSvcA.log" || fail "the refusal and its reason are not in TessSvcA's log"
[ -z "$(state_of TessSvcB)" ] || fail "a TessSvcB service was made from an unsigned file"
[ ! -e "$system/TessSvcB.exe" ] || fail "an unsigned TessSvcB was copied"
# Past the 3 s in which a request after a request is ignored.
sleep 3.2
reply=$(ask "$port" 'lC:\handed\signed.exe')
[ "$reply" = l1 ] || fail "a signed TessSvcB was answered \"$reply\", not l1"
wait_for_state TessSvcB RUNNING || fail "TessSvcB is not RUNNING after the start request"
cmp -s "$handed/signed.exe" "$system/TessSvcB.exe" ||
  fail "what runs as TessSvcB is not a copy of the signed file"
compgen -G "$system/TessSvcCheck*" >/dev/null && fail "the copy that was checked is left behind"


# Load requests to TessSvcB, which answers none of them: each ask waits 2 s
# in vain, its socket open for the owner's look-up.
port_b=$(value_of TessSvcB Port)
osslsigncode remove-signature -in "$driver" -out "$handed/unsigned.sys" >/dev/null
cp "$driver" "$handed/TessSvcK.sys"
ask "$port_b" 'LC:\handed\unsigned.sys' 2 >/dev/null
wait_for_line "$logs/TessSvcB.log" 'TessSvcK not loaded from "C:\handed\unsigned.sys": not a file signed by the publisher; reason: no valid signature by the publisher' ||
  fail "the refused load and its reason are not in TessSvcB's log"
[ -z "$(state_of TessSvcK)" ] || fail "a TessSvcK service was made from an unsigned file"
sleep 3.2
ask "$port_b" 'LC:\handed\TessSvcK.sys' 2 >/dev/null
wait_for_line "$logs/TessSvcB.log" 'TessSvcK loaded from a verified copy of "C:\handed\TessSvcK.sys"' ||
  fail "TessSvcB did not log the driver's load"
[ "$(state_of TessSvcK)" = RUNNING ] || fail "TessSvcK is not RUNNING after the load request"
cmp -s "$driver" "$system/drivers/TessSvcK.sys" ||
  fail "the driver that was loaded is not a copy of the signed file"

stop TessSvcB
stop TessSvcA

# Started by hand, outside the service manager, once no service of the
# prefix is starting: Wine's dispatcher connects to the pipe of whichever
# service its manager starts at that moment (wineboot starts its own at
# first), so a program started by hand during that connects to another's.
if wine "$system/TessSvcA.exe" >"$TG_WINE_DIR/by_hand.txt" 2>&1; then
  fail "TessSvcA.exe started by hand ended with 0"
fi
grep -q "TessSvcA: runs as a service, started by the service manager" "$TG_WINE_DIR/by_hand.txt" ||
  fail "TessSvcA.exe started by hand did not say what it is"

if [ $failures -ne 0 ]; then
  for log in "$sc_log" "$logs/TessSvcA.log" "$logs/TessSvcB.log"; do
    echo "--- $log:" >&2
    cat "$log" >&2 || true
  done
  exit 1
fi
echo "TessSvcA, TessSvcB: RUNNING, answering over UDP and STOPPED under Wine; start and load requests refused and carried out"
