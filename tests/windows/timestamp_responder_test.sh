#!/usr/bin/env bash
# tgstamp, the build's time-stamp responder, as a signing step meets it and as
# a hostile or broken client would:
#   - it ends with its command's exit code, fails for a command that cannot
#     run, and stops a command that outlives its time-out;
#   - it listens on 127.0.0.1 only;
#   - a GET, a body that is no request, a well-formed request of another kind,
#     an oversized body and a client that sends nothing each get nothing
#     signed, and a real signing right after them still succeeds;
#   - another local user ("nobody", through setpriv) gets no stamp for her own
#     signing, and her twenty silent connections do not keep the signing
#     user's from its stamp;
#   - --time sets the signing time that the stamp carries.
#   timestamp_responder_test.sh TGSTAMP KEY CERT STAMP_KEY STAMP_CERT ROOTS SIGNED_PE
set -euo pipefail
tgstamp=$1
key=$2
cert=$3
stamp_key=$4
stamp_cert=$5
roots=$6
signed=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../../scripts/lib/failures.sh"

stamp() {  # stamp [--time T] [--timeout S] -- COMMAND...
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  "$tgstamp" --key "$stamp_key" --cert "$stamp_cert" "${options[@]}" "$@"
}

osslsigncode remove-signature -in "$signed" -out "$work/unsigned.exe" >/dev/null
export SIGN_COMMAND="osslsigncode sign -certs $cert -key $key \
-h sha256 -in $work/unsigned.exe -out $work/signed.exe"

# Exit codes.
for case in "0:true" "7:exit 7" "1:kill -TERM \$\$"; do
  expected=${case%%:*}
  set +e
  stamp -- sh -c "${case#*:}" 2>/dev/null
  got=$?
  set -e
  [ "$got" = "$expected" ] || fail "command '${case#*:}': exit code $got, expected $expected"
done
if stamp -- /nonexistent/program 2>/dev/null; then fail "an unrunnable command succeeded"; fi
started=$(date +%s)
if stamp --timeout 1 -- sleep 30 2>/dev/null; then fail "a command over the time-out succeeded"; fi
[ $(($(date +%s) - started)) -le 5 ] || fail "a command over the time-out was not stopped in time"

# Loopback only: the listening socket is 127.0.0.1:port, nothing else.
# shellcheck disable=SC2016  # the script is the child shell's, {port} tgstamp's
stamp -- sh -c 'port=$(printf "%04X" {port});
  grep -q " 0100007F:$port 00000000:0000 0A" /proc/net/tcp &&
  ! grep -v " 0100007F:$port " /proc/net/tcp | grep -q ":$port 00000000:0000 0A"' ||
  fail "tgstamp does not listen on 127.0.0.1 alone"

# Hostile clients, then a real request. Each answer's status line is kept.
cat >"$work/clients.sh" <<'CLIENTS'
port=$1
out=$2
ask() {  # ask NAME REQUEST: sends REQUEST, keeps the status line
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%b' "$2" >&3
  echo "$1: $(head -n 1 <&3 | tr -d '\r')" >>"$out"
  exec 3>&-
}
other=$(printf '0\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x01' | base64 -w0)
ask get 'GET / HTTP/1.0\r\n\r\n'
ask garbage 'POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nnot-a-req'
ask other-kind "POST / HTTP/1.1\r\nContent-Length: ${#other}\r\n\r\n$other"
ask oversized 'POST / HTTP/1.1\r\nContent-Length: 100000000\r\n\r\nAAAA'
exec 4<>"/dev/tcp/127.0.0.1/$port"  # says nothing and stays
$SIGN_COMMAND -t "http://127.0.0.1:$port" >/dev/null
CLIENTS
stamp -- bash "$work/clients.sh" '{port}' "$work/answers.txt" 2>/dev/null ||
  fail "a signing after hostile clients failed"
for name in get garbage other-kind oversized; do
  grep -q "^$name: HTTP/1.1 400 " "$work/answers.txt" || fail "$name was not refused with 400"
done
grep -q ' 200 ' "$work/answers.txt" && fail "a hostile client got 200"
osslsigncode verify -CAfile "$roots" -TSA-CAfile "$roots" \
  -in "$work/signed.exe" >/dev/null 2>&1 || fail "the signing after hostile clients does not verify"

# Another local user, with copies of the signing files she may read: her own
# signing gets no stamp, and while she holds twenty silent connections open,
# the administrator's signing still gets its stamp within the time-out (one
# at a time and ten seconds each, they held it 200 s).
chmod 0711 "$work"
mkdir -m 01777 "$work/hers"
cp "$key" "$cert" "$work/unsigned.exe" "$work/hers/"
chmod 0644 "$work/hers/"*
cat >"$work/others.sh" <<'OTHERS'
port=$1
hers=$2
out=$3
cert=$4
key=$5
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
signed_by() {  # signed_by WHO [AS...]: signs hers/unsigned.exe as WHO, keeps whether it was stamped
  local who=$1
  shift
  if (cd "$hers" && "$@" osslsigncode sign -certs "$cert" -key "$key" -h sha256 \
      -in unsigned.exe -out "$who.exe" -t "http://127.0.0.1:$port" >/dev/null 2>&1); then
    echo "$who: stamped" >>"$out"
  else
    echo "$who: not stamped" >>"$out"
  fi
}
signed_by nobody as_nobody
# Her holder ends with this script, however it ends.
as_nobody --pdeathsig KILL /usr/bin/python3 -c '
import select, socket, sys, time
port, ready = int(sys.argv[1]), sys.argv[2]
pending = []
for _ in range(20):
    held = socket.socket()
    held.setblocking(False)
    held.connect_ex(("127.0.0.1", port))
    pending.append(held)
held = list(pending)
end = time.monotonic() + 5
while pending and time.monotonic() < end:
    _, connected, _ = select.select([], pending, [], 0.1)
    pending = [each for each in pending if each not in connected]
open(ready, "w").close()
time.sleep(120)
' "$port" "$hers/ready" &
holder=$!
for _ in $(seq 100); do [ -e "$hers/ready" ] && break; sleep 0.1; done
signed_by root
kill "$holder"
OTHERS
stamp --timeout 30 -- bash "$work/others.sh" '{port}' "$work/hers" "$work/others.txt" \
  "${cert##*/}" "${key##*/}" 2>"$work/others.err" || fail "the signing beside another user's connections failed"
for expected in "nobody: not stamped" "root: stamped"; do
  grep -qx "$expected" "$work/others.txt" ||
    fail "expected '$expected' in: $(cat "$work/others.txt" 2>/dev/null)"
done
grep -q "connections of other users refused: 21" "$work/others.err" ||
  fail "the other user's connections were not refused: $(cat "$work/others.err")"

# The stamp carries the signing time it is given.
rm -f "$work/signed.exe"
stamp --time 20300101120000Z -- sh -c "$SIGN_COMMAND -t http://127.0.0.1:{port} >/dev/null" ||
  fail "signing with a fixed time failed"
osslsigncode verify -CAfile "$roots" -TSA-CAfile "$roots" \
  -in "$work/signed.exe" 2>&1 | grep -q 'Timestamp time: Jan  1 12:00:00 2030 GMT' ||
  fail "the stamp does not carry the given signing time"

[ $failures -eq 0 ] || exit 1
echo "tgstamp: exit codes, time-out, loopback only, hostile clients and other users refused, signing time"
