#!/usr/bin/env bash
# The window as a person uses it: open the timer demo through the file
# dialog, RUN BY TIMER, watch the board follow the steps, then EXIT while it
# runs: the all-off report is the board's last, the settings file holds its
# two lines, and the program ends with exit code 1.
source "$(dirname "$0")/lib/common.bash"
own_display wm

export HOME="$WORK/home" LANG=C LC_ALL=C
mkdir -p "$HOME"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

program="$SRC/samples/timer-demo.txt"
if [ ! -f "$program" ]; then
  program="$WORK/timer-demo.txt"
  printf '0:00:00, ON1\n0:00:02, BL2, 250, 250\n0:00:04, PU3, 1500\n0:00:07, ON4\n' >"$program"
fi

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"

outs() { grep " OUT " "$WORK/trace" | cut -d' ' -f6 || true; }  # byte 2 of each report

[ "$(outs | wc -l)" = 3 ] || fail "start-up: expected three reports, got $(outs | wc -l)"

# OPEN FILE, then type the file's path into the dialog as a person would.
click_at page 11 196 60 38
dialog=$(wait_window $pid "Open" 10) || fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$program"
xdotool key Return
for _ in $(seq 50); do xdotool search --all --onlyvisible --pid $pid --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 0.5  # the window takes clicks again once the load is done

click_at page 163 196 60 38  # RUN BY TIMER
# The first steps as the board sees them: output 1 on, then output 2 blinking
# beside it (03, 01, 03, ...).
seen=""
for _ in $(seq 100); do
  seen=$(outs | tail -n +4 | tr '\n' ' ')
  case "$seen" in "01 03 01 03 "*) break ;; esac
  sleep 0.1
done
case "$seen" in "01 03 01 03 "*) ;; *) fail "the board did not follow the steps: $seen" ;; esac

click_at strip 239 319 70 30  # EXIT, in the middle of the run
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"
[ "$(tail -n1 "$WORK/trace" | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "the last report is not the all-off report: $(tail -n1 "$WORK/trace")"
[ "$(od -An -c lorimet.ini | tr -s ' ')" = "$(printf '1000\r\n%s\r\n' "$HOME" | od -An -c | tr -s ' ')" ] ||
  fail "settings file: $(od -c lorimet.ini | head)"
[ "$(wc -l <"$HOME/CARD0-INS.txt")" = 9 ] || fail "no input log file in the default folder"
echo "PASS"
