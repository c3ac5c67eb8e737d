#!/usr/bin/env bash
# The window obeys the per-board lock: it passes over a board that
# brevant-run --card drives, takes the next one, or shows the no-card box;
# and a brevant-run --card for the window's board is refused.
source "$(dirname "$0")/lib/common.bash"
need_wm

RUN="$TOOLS/brevant-run"
export BREVANT_EMULATED_CARDS=1,3 BREVANT_EMULATED_TRACE="$WORK/trace"
printf '0:00:00, ON5\n' >clock.txt  # fires at midnight only

start_bg "$RUN" --card 1 --by-clock clock.txt >run.out 2>run.err
run=$!
for _ in $(seq 200); do grep -q "Running by Clock" run.out 2>/dev/null && break; sleep 0.05; done
grep -q "Running by Clock" run.out || fail "brevant-run --card 1 did not start: $(cat run.err)"

# Boards at 1 and 3, 1 driven: the window drives 3.
start_bg "$BIN/brevant" 2>window.err
window=$!
win=$(wait_window $window "Lorimet") || fail "the window did not open beside a run on board 1"
grep " OUT " trace | cut -d' ' -f2 | sort -u | tr '\n' ' ' | grep -qx "1 3 " ||
  fail "the window's start-up reports did not go to board 3: $(cut -d' ' -f2 trace | sort -u)"
# Its board is now taken: a run asking for it is refused.
rc=0; "$RUN" --card 3 --all-off >/dev/null 2>all.err || rc=$?
[ "$rc" = 4 ] || fail "--card 3 beside the window on 3: exit code $rc"
close_window "$win"
wait_exit $window 10; [ "$EXIT_CODE" = 1 ] || fail "the window: exit code $EXIT_CODE"

# Only board 1, driven: the window shows the no-card box and says why on stderr.
BREVANT_EMULATED_CARDS=1 start_bg "$BIN/brevant" 2>nocard.err
window=$!
box=$(wait_window $window "Fatal Error") || fail "no box when the only board is driven"
dismiss_box "$box"
wait_exit $window 10; [ "$EXIT_CODE" = 0 ] || fail "no free board: exit code $EXIT_CODE"
grep -q "address 1 is in use by another copy" nocard.err || fail "the window's stderr: $(cat nocard.err)"

kill -INT $run
wait_exit $run 10; [ "$EXIT_CODE" = 0 ] || fail "brevant-run --card 1: exit code $EXIT_CODE"
echo "PASS"
