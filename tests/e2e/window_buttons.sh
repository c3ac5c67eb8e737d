#!/usr/bin/env bash
# The Test buttons under a real X server, pressed as a person presses them:
# each mouse button switches its output on while held, a release outside
# the button still switches it off, a double click ends off, the keyboard
# does nothing. Then a run by clock that blinks, ended by the close box:
# nothing reaches the board after the all-off report.
source "$(dirname "$0")/lib/common.bash"
own_display wm

export HOME="$WORK/home" LANG=C LC_ALL=C
mkdir -p "$HOME"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"

test_button() { local n=$1; point_at group $((79 + (n > 4 ? 144 : 0))) $((19 + 31 * ((n - 1) % 4))) 39 20; }

test_button 4; xdotool mousedown 1
expect_outs "left press" "08 "
xdotool mouseup 1
expect_outs "left release" "08 00 "

test_button 1; xdotool mousedown 3
expect_outs "right press" "08 00 01 "
point_at page 10 162 289 25  # away to the status line
xdotool mouseup 3
expect_outs "release outside" "08 00 01 00 "

test_button 8; xdotool mousedown 2 sleep 0.2 mouseup 2
expect_outs "middle click" "08 00 01 00 80 00 "

test_button 2; xdotool click --repeat 2 --delay 80 1
expect_outs "double click" "08 00 01 00 80 00 02 00 02 00 "
# Test 2 has the focus now; its keys do nothing.
xdotool key --window "$win" space Return
sleep 0.5
expect_outs "keyboard" "08 00 01 00 80 00 02 00 02 00 "

# A blinking run by clock, from a file opened in the dialog: a blink step
# in each of the coming seconds, so the run blinks whenever it starts.
for s in $(seq 1 30); do
  printf '%s,BL%d,100,100\n' "$(date -d "+$s seconds" +%H:%M:%S)" $(( s % 2 ? 1 : 8 )) >>blink.txt
done
point_at page 11 196 60 38; xdotool click 1
dialog=$(wait_window $pid "Open" 10) || fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$WORK/blink.txt"
xdotool key Return
for _ in $(seq 50); do xdotool search --all --onlyvisible --pid $pid --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 0.5
point_at page 87 196 60 38; xdotool click 1  # RUN BY CLOCK
before=$(grep -c " OUT " "$WORK/trace")
for _ in $(seq 60); do [ $(( $(grep -c " OUT " "$WORK/trace") - before )) -ge 6 ] && break; sleep 0.1; done
[ $(( $(grep -c " OUT " "$WORK/trace") - before )) -ge 6 ] || fail "the run did not blink: $(outs_since_start)"

# The Test buttons are disabled while it runs: output 5 never goes on.
test_button 5; xdotool mousedown 1 sleep 0.3 mouseup 1
sleep 0.3
for b in $(grep " OUT " "$WORK/trace" | tail -n +$((before + 1)) | cut -d' ' -f6); do
  [ $(( 0x$b & 0x10 )) = 0 ] || fail "a Test button acted during the run"
done

close_window "$win"
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"
[ "$(tail -n1 "$WORK/trace" | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "the last report is not the all-off report: $(tail -n1 "$WORK/trace")"
echo "PASS"
