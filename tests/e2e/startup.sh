#!/usr/bin/env bash
# Start-up as a user meets it: no board, a second copy, the probe order,
# and the reports of one start and close.
source "$(dirname "$0")/lib/common.bash"
need_wm

# No board: the no-card box, exit code 0, no settings file.
BREVANT_EMULATED_CARDS="" start_bg "$BIN/brevant"
pid=$!
box=$(wait_window $pid "Fatal Error") || fail "no-card box did not show"
dismiss_box "$box"
wait_exit $pid; [ "$EXIT_CODE" = 0 ] || fail "no board: exit code is not 0"
[ ! -e lorimet.ini ] || fail "no board: a settings file was created"

# A board held by another program: the same box, and stderr says why.
BREVANT_EMULATED_CARDS="0:busy" start_bg "$BIN/brevant" 2>busy.err
pid=$!
box=$(wait_window $pid "Fatal Error") || fail "busy board: no box"
dismiss_box "$box"
wait_exit $pid; [ "$EXIT_CODE" = 0 ] || fail "busy board: exit code is not 0"
grep -q "emulated:0" busy.err || fail "busy board: stderr does not name the device"
grep -q "held open by another program" busy.err || fail "busy board: stderr does not say why"
! grep -q "udev rule" busy.err || fail "busy board: stderr offers the udev rule, which grants nothing here"

# Boards at 1 and 3: address 1 is opened; one start and close. Arguments,
# Qt's own options too, change nothing.
export BREVANT_EMULATED_CARDS="1,3" BREVANT_EMULATED_TRACE="$WORK/trace"
start_bg "$BIN/brevant" -qwindowtitle Other -platform nosuch extra
first=$!
win=$(wait_window $first "Lorimet") || fail "main window did not show (under its own title)"

# A second copy is refused while the first keeps running.
start_bg "$BIN/brevant"
second=$!
box=$(wait_window $second "Fatal Error") || fail "one-instance box did not show"
dismiss_box "$box"
wait_exit $second; [ "$EXIT_CODE" = 0 ] || fail "second copy: exit code is not 0"
kill -0 $first || fail "first copy ended"

close_window "$win"
wait_exit $first 10; [ "$EXIT_CODE" = 1 ] || fail "normal end: exit code is not 1"

outs() { grep " OUT " trace | cut -d' ' -f2-; }
[ "$(head -n1 trace | cut -d' ' -f2-3)" = "1 IN" ] || fail "first exchange is not one read of card 1"
[ "$(outs | head -n3)" = "1 OUT 00 01 00 00 00 00 00 10 10
1 OUT 00 02 00 00 00 00 00 10 10
1 OUT 00 05 00 00 00 00 00 10 10" ] || fail "start-up reports: $(outs | head -n3)"
[ "$(tail -n1 trace | cut -d' ' -f2-)" = "1 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "last report is not the all-off report"
! grep -q "^[0-9]* 3 " trace || fail "card 3 was touched"
[ "$(grep -c " OUT " trace)" = 4 ] || fail "expected exactly four reports, got $(grep -c " OUT " trace)"
echo "PASS"
