#!/usr/bin/env bash
# brevant-run --by-clock --catch-up under a faked wall clock: the outputs are
# put where the day stands before the first step (the evening lamp at 19:30
# is on at once, at 23:30 nothing is), a blink and a pulse caught mid-phase,
# a file whose only step is later today; without --catch-up nothing is on.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKETIME_LIB" ] || skip "no libfaketime (scripts/deps installs it)"
export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" TZ=UTC
mkdir "$HOME"
day=2026-12-20

# run NAME TIME FILE [OPTION]: plays FILE from TIME for 3 s; NAME.outs holds
# "MS BYTE" for every report after the start-up ones, MS since the start.
run() {
  local name=$1 at=$2 file=$3 start
  shift 3
  start=$(date -u -d "$day $at" +%s.%N | cut -c1-14)
  export BREVANT_EMULATED_TRACE="$WORK/$name.trace"
  LD_PRELOAD=$FAKETIME_LIB FAKETIME_FMT=%s FAKETIME="@$start" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    start_watched "$name" "$TOOLS/brevant-run" --by-clock "$@" "$file" >"$name.out" 2>"$name.err"
  sleep 3
  kill -TERM "$WATCHED_PID"
  [ "$(wait_status "$name" 10)" = "exit 0" ] || fail "$name: the run did not stop: $(cat "$name.err")"
  grep -q "Steps Done: 0" "$name.out" || fail "$name: $(cat "$name.out")"
  grep -q "Steps Done: [1-9]" "$name.out" && fail "$name: the catch-up counted as steps: $(cat "$name.out")"
  grep " OUT " "$name.trace" | tail -n +4 | awk -v s="$start" '{ printf "%d %s\n", ($1 / 1e6 - s) * 1000, $6 }' \
    >"$name.outs"
}
# The bytes of NAME's reports before the stop at 3 s (the closing turns each output off).
bytes() { awk '$1 < 2800 { printf "%s ", $2 }' "$1.outs"; }

lamp="$SRC/samples/evening-lamp.txt"
run lamp 19:30:00 "$lamp" --catch-up
[ "$(bytes lamp)" = "01 03 " ] || fail "19:30: ON1 and ON2 at once, not '$(bytes lamp)'"
first=$(head -n1 lamp.outs | cut -d' ' -f1)
((first < 1000)) || fail "19:30: the lamp came on $first ms after the start"

run plain 19:30:00 "$lamp"
[ -z "$(bytes plain)" ] || fail "without --catch-up an output came on: $(bytes plain)"

run late 23:30:00 "$lamp" --catch-up
[ -z "$(bytes late)" ] || fail "23:30: an output on: $(bytes late)"

# Output 3 blinks 500/500 from 21:45: caught 10.25 s in, it blinks on at once.
printf '21:45:00, BL3, 500, 500\n21:46:00, OFF3\n' >blink.txt
run blink 21:45:10.25 blink.txt --catch-up
case "$(bytes blink)" in
  "04 00 04 00 04 "*) ;;
  *) fail "21:45:10: not blinking: $(bytes blink)" ;;
esac

# A pulse of 3 s from 22:30:00, caught at 22:30:01.2: on at once, and off at
# 22:30:03 (1.8 s in) as the file has it, however late a busy machine arms it.
printf '22:30:00, PU4, 3000\n' >pulse.txt
run pulse 22:30:01.2 pulse.txt --catch-up
[ "$(bytes pulse)" = "08 00 " ] || fail "22:30:01: not the pulse's rest: $(bytes pulse)"
off=$(sed -n 2p pulse.outs | cut -d' ' -f1)
((off >= 1600 && off <= 2300)) || fail "the pulse's rest ended $off ms after the start, not 1800"

# The only step is later today: yesterday's decides.
printf '20:00:00, ON5\n' >later.txt
run later 08:00:00 later.txt --catch-up
[ "$(bytes later)" = "10 " ] || fail "08:00: ON5 from yesterday not on: $(bytes later)"

# Standard input cannot be played before it is read.
rc=0; "$TOOLS/brevant-run" --by-clock --catch-up - <later.txt >/dev/null 2>err || rc=$?
[ $rc = 2 ] || fail "--catch-up with standard input: exit $rc"
echo "PASS"
