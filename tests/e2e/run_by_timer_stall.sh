#!/usr/bin/env bash
# brevant-run by timer stopped and continued (Ctrl+Z and fg, a paused VM)
# over the time of a step: the step fires at once on continuing, and the
# run ends by itself with every output off.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" BREVANT_EMULATED_TRACE="$WORK/trace"
mkdir "$HOME"
printf '0:00:00,ON1\n0:00:05,OFF1\n' >steps.txt

start_watched run "$TOOLS/brevant-run" --by-timer steps.txt >run.out 2>run.err
started=$(date +%s.%N)
wait_for grep -q "Steps Done: 1" run.out || fail "the first step did not fire: $(cat run.err)"
# Stopped from 4 s to 7 s after the start: the second of OFF1 passes by.
sleep "$(echo "$started + 4 - $(date +%s.%N)" | bc)"
kill -STOP "$WATCHED_PID"
sleep 3
kill -CONT "$WATCHED_PID"
continued=$(date +%s)
got=$(wait_status run 10)
[ "$got" = "exit 0" ] || fail "the run did not end by itself: $got; $(tail -n3 run.out)"
(($(date +%s) - continued <= 5)) || fail "the run ended long after it was continued"
grep -q "Steps Done: 2" run.out || fail "OFF1 was not counted: $(cat run.out)"
# From ON1 on: OFF1, then the closing reports, all off.
outs=$(trace_outs trace | sed -n '/^01$/,$p' | tr '\n' ' ')
case "$outs" in
  "01 00 "*) ;;
  *) fail "not ON1 then OFF1: $outs" ;;
esac
[ -z "$(echo "$outs" | tr -d '0 ' | sed 's/^1//')" ] || fail "an output on after OFF1: $outs"
echo "PASS"
