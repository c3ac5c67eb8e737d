#!/usr/bin/env bash
# brevant-run --by-clock --catch-up after a gap in the ticks: the clock set
# forward past an OFF (libfaketime, its offset changed in a file while the
# run goes on), and the process stopped (SIGSTOP) across an OFF on the real
# clock. The OFF's report comes at once after the gap; without --catch-up
# the output stays on until the closing, and Steps Done never counts a step
# passed over.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKETIME_LIB" ] || skip "no libfaketime (scripts/deps installs it)"
export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" TZ=UTC
mkdir "$HOME"
day=2026-12-20

# finish NAME FROM: stops the run; NAME.outs holds "S BYTE" for every report
# after the start-up ones, S in seconds since FROM (microseconds since the epoch).
finish() {
  local name=$1 from=$2
  kill -TERM "$WATCHED_PID"
  [ "$(wait_status "$name" 10)" = "exit 0" ] || fail "$name: the run did not stop: $(cat "$name.err")"
  grep " OUT " "$name.trace" | tail -n +4 | awk -v s="$from" '{ printf "%.3f %s\n", ($1 - s) / 1e6, $6 }' \
    >"$name.outs"
  grep -q "Steps Done: 2" "$name.out" && fail "$name: a step passed over counted: $(cat "$name.out")"
  grep -q "Steps Done: 1" "$name.out" || fail "$name: ON1 did not fire: $(cat "$name.out")"
}
# The bytes of NAME's reports in the 2 s after the gap (the tick after it, at most a second later).
after_gap() { awk '$1 >= 0 && $1 < 2 { printf "%s ", $2 }' "$1.outs"; }

# The evening lamp's end: output 2 on from 18:30, output 1 from 22:59:52;
# the run starts at 22:59:50 and the clock is set to 23:00:30 once ON1 fired.
printf '18:30:00, ON2\n22:59:52, ON1\n23:00:00, OFF1\n23:15:00, OFF2\n' >lamp.txt
jump() {
  local name=$1 rc="$WORK/$1.faketime" target
  shift
  printf '%+d\n' $(($(date -u -d "$day 22:59:50" +%s) - $(date +%s))) >"$rc"
  export BREVANT_EMULATED_TRACE="$WORK/$name.trace"
  LD_PRELOAD=$FAKETIME_LIB FAKETIME_TIMESTAMP_FILE="$rc" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
    start_watched "$name" "$TOOLS/brevant-run" --by-clock "$@" lamp.txt >"$name.out" 2>"$name.err"
  wait_for grep -q "Steps Done: 1" "$name.out" || fail "$name: ON1 did not fire: $(cat "$name.out" "$name.err")"
  target=$(date -u -d "$day 23:00:30" +%s)
  printf '%+d\n' $((target - $(date +%s))) >"$rc.new"
  mv "$rc.new" "$rc"
  sleep 2.5
  finish "$name" "${target}000000"
}

jump set --catch-up
[ "$(after_gap set)" = "02 " ] || fail "set forward: not OFF1 at once: $(cat set.outs)"
jump plain
[ -z "$(after_gap plain)" ] || fail "set forward without --catch-up: $(cat plain.outs)"
grep -q '^-.* 01$' plain.outs || fail "set forward without --catch-up: ON1 not before the gap: $(cat plain.outs)"

# stall NAME [OPTION]: ON1 two seconds from now and OFF1 two later, on the
# real clock; the process is stopped from just after ON1 until after OFF1.
stall() {
  local name=$1 t0 continued
  shift
  t0=$(date +%s)
  printf '%s, ON1\n%s, OFF1\n' "$(date -u -d "@$((t0 + 2))" +%T)" "$(date -u -d "@$((t0 + 4))" +%T)" >"$name.txt"
  export BREVANT_EMULATED_TRACE="$WORK/$name.trace"
  start_watched "$name" "$TOOLS/brevant-run" --by-clock "$@" "$name.txt" >"$name.out" 2>"$name.err"
  wait_for grep -q "Steps Done: 1" "$name.out" || fail "$name: ON1 did not fire: $(cat "$name.out" "$name.err")"
  kill -STOP "$WATCHED_PID"
  sleep $((t0 + 6 - $(date +%s)))
  continued=$(date +%s%6N)
  kill -CONT "$WATCHED_PID"
  sleep 2.5
  finish "$name" "$continued"
}

stall stopped --catch-up
[ "$(after_gap stopped)" = "00 " ] || fail "SIGSTOP across OFF1: not off at once after SIGCONT: $(cat stopped.outs)"
stall stopped-plain
[ -z "$(after_gap stopped-plain)" ] || fail "SIGSTOP without --catch-up: $(cat stopped-plain.outs)"
echo "PASS"
