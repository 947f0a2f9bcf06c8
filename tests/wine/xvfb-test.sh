#!/bin/sh
# Checks how xvfb.sh tells a running server from one that has ended, on stand-in servers: copies
# of sleep named Xvfb. An ended server whose parent does not collect it stays in the process table
# under its name until then; "stop" must not wait for that, and "running" must not count it.
#
#   xvfb-test.sh <xvfb.sh> <work folder>
set -eu
xvfb=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cp "$(command -v sleep)" "$work/Xvfb"
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A stand-in server whose parent never collects it: the parent becomes a plain sleep.
sh -c '"$1" 60 & echo $! >"$2"; exec sleep 60' sh "$work/Xvfb" "$work/uncollected.pid" &
parent=$!
while [ ! -s "$work/uncollected.pid" ]; do sleep 0.01; done
server=$(cat "$work/uncollected.pid")
"$xvfb" running "$server" || fail "a stand-in server that runs is not counted as running"
"$xvfb" running "$$" && fail "this shell is counted as a running server"
printf 'pid=%s\ndisplay=:99\n' "$server" >"$work/state"
start=$(now_ms)
said=$("$xvfb" stop "$work/state")
took=$(($(now_ms) - start))
[ "$said" = "Xvfb $server ended" ] || fail "stop said \"$said\""
# It waits 5 s for a server that does not end.
[ "$took" -lt 3000 ] || fail "stop took $took ms for a server that ended at once"
grep -q '^State:[[:space:]]*Z' "/proc/$server/status" 2>/dev/null || fail "the stand-in was collected; the case is not shown"
"$xvfb" running "$server" && fail "an ended server that was not collected yet is counted as running"
[ ! -e "$work/state" ] || fail "stop left its state file"
kill "$parent"
wait "$parent" 2>/dev/null || true

# A stand-in server that does not end when asked: stop kills it.
sh -c 'trap "" TERM; exec "$1" 60' sh "$work/Xvfb" &
server=$!
until "$xvfb" running "$server"; do sleep 0.01; done
printf 'pid=%s\ndisplay=:99\n' "$server" >"$work/state"
said=$("$xvfb" stop "$work/state")
[ "$said" = "Xvfb $server did not end within 5 s of the request; it was killed" ] || fail "stop said \"$said\""
wait "$server" 2>/dev/null || true
[ ! -e "/proc/$server" ] || fail "the stand-in that ignores the request still runs"

rm -rf "$work"
exit $failed
