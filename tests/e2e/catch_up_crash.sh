#!/usr/bin/env bash
# A crash of brevant-run --by-clock --catch-up after the catch-up switched
# an output on: the crash guard's all-off report still reaches the board
# last (the day's play makes a card of its own, which must not leave the
# run's card unguarded).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" BREVANT_EMULATED_TRACE="$WORK/run.trace"
mkdir "$HOME"
# Whatever the time of day, the catch-up switches output 5 on.
printf '0:00:00, ON5\n' >on.txt
on() { [ "$(trace_outs run.trace | tail -n1)" = 10 ]; }

start_watched run "$TOOLS/brevant-run" --by-clock --catch-up on.txt >run.out 2>run.err
wait_for on || fail "the catch-up did not switch output 5 on: $(cat run.err)"
kill -SEGV "$WATCHED_PID"
got=$(wait_status run 10)
[ "$got" = "signal $(signum SEGV)" ] || fail "ended with $got"
[ "$(trace_outs run.trace | tail -n2 | tr '\n' ' ')" = "10 00 " ] ||
  fail "not output 5 on, then the all-off report: $(trace_outs run.trace | tr '\n' ' ')"
grep -q "Stopping" run.out && fail "took the stop path instead"
echo "PASS"
