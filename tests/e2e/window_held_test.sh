#!/usr/bin/env bash
# A Test button held down while the window goes away: minimised, or left
# behind on another desktop. Its release can no longer reach the window,
# so the output goes off at once, and the release that comes later does
# nothing more.
source "$(dirname "$0")/lib/common.bash"
own_display wm

export HOME="$WORK/home" LANG=C LC_ALL=C
mkdir -p "$HOME"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"

# Test 1 in the Outputs box.
test1() { point_at group 79 19 39 20; }
back() {  # brings the window back to the screen
  wmctrl -i -a "$win"
  until_true mapped "$win" || fail "$1: the window did not come back"
  sleep 0.3
}

# Minimised while held.
test1; xdotool mousedown 1
expect_outs "press" "01 "
xdotool windowminimize "$win"
until_true not mapped "$win" || fail "the window did not minimise"
expect_outs "minimised while held" "01 00 "
xdotool mouseup 1
back "minimised"
sleep 0.5
expect_outs "the late release" "01 00 "
last_out=$(grep " OUT " "$WORK/trace" | tail -n1 | cut -d' ' -f3-)
[ "$last_out" = "OUT 00 05 00 00 00 00 00 10 10" ] || fail "the last output report is not all off: $last_out"

# Left on the first desktop while held.
[ "$(wmctrl -d | wc -l)" -ge 2 ] || skip "one desktop only"
test1; xdotool mousedown 1
expect_outs "press again" "01 00 01 "
wmctrl -s 1
until_true not mapped "$win" || fail "the window stayed on the screen on desktop 2"
expect_outs "desktop switched while held" "01 00 01 00 "
xdotool mouseup 1
wmctrl -s 0
back "desktop 1"
sleep 0.5
expect_outs "the late release on desktop 2" "01 00 01 00 "

# The button still works as before.
test1; xdotool mousedown 1 sleep 0.2 mouseup 1
expect_outs "a click afterwards" "01 00 01 00 01 00 "

close_window "$win"
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"
[ "$(tail -n1 "$WORK/trace" | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "the last report is not the all-off report: $(tail -n1 "$WORK/trace")"
echo "PASS"
