#!/usr/bin/env bash
# The start-up trace the start-up benchmark reads: with BREVANT_STARTUP_TRACE
# the window writes each mark of its start once it has painted, in the
# order of the start (the board opened before the window is built), on
# one clock that never goes back.
source "$(dirname "$0")/lib/common.bash"
need_wm

export BREVANT_EMULATED_CARDS=0 BREVANT_STARTUP_TRACE="$WORK/marks"
start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"
until_true test -s marks || fail "no trace written after the window showed"

expected="main
application
board opened
controls built
window built
shown
painting
painted"
[ "$(cut -d' ' -f2- marks)" = "$expected" ] || fail "marks: $(cut -d' ' -f2- marks | tr '\n' ',')"
cut -d' ' -f1 marks | sort -n -c 2>/dev/null || fail "the marks' times go back: $(cut -d' ' -f1 marks | tr '\n' ' ')"
# Written once: another paint adds nothing.
before=$(cat marks)
xdotool windowminimize --sync "$win" 2>/dev/null || true
wmctrl -i -a "$win" 2>/dev/null || true
sleep 0.3
[ "$(cat marks)" = "$before" ] || fail "the trace changed after the first paint"

close_window "$win"
wait_exit $pid 10; [ "$EXIT_CODE" = 1 ] || fail "normal end: exit code is not 1"
echo "PASS"
