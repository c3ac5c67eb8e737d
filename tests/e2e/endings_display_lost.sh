#!/usr/bin/env bash
# The window loses its display during a blinking run: the X server ends,
# or the window's client is killed (xdotool windowkill, as xkill does). Qt
# then ends the process at once; the closing steps still run: the all-off
# report is the board's last, lorimet.ini is written, and the program ends.
# shellcheck disable=SC2154  # pid, win and _bg_pids are set by lib/
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" LANG=C LC_ALL=C
mkdir "$HOME"
printf '0:00:00, BL1, 100, 100\n0:01:00, OFF1\n' >blink.txt

# Starts the window in folder $1, opens blink.txt and runs it by timer
# until output 1 has blinked.
blinking_window() {
  local dir=$WORK/$1
  window_run_by_timer "$1" "$WORK/blink.txt"
  blinked() { trace_outs "$dir/trace" | tail -n +4 | tr '\n' ' ' | grep -q '^01 00 01 '; }
  wait_for blinked || fail "$1: output 1 did not blink: $(trace_outs "$dir/trace" | tr '\n' ' ')"
}

ended_well() {  # name
  local got
  got=$(wait_status "$1" 10)
  [ "$got" = "exit 1" ] || fail "$1: the window ended with $got, not exit 1"
  last_report_all_off "$1"
  [ "$(wc -l <"$WORK/$1/lorimet.ini")" = 2 ] || fail "$1: lorimet.ini was not written"
}

# The X server ends.
own_display wm
blinking_window server
kill -TERM "${_bg_pids[0]}"  # Xvfb, the first helper
ended_well server
_cleanup_helpers
unset DISPLAY

# The window's client is killed.
own_display wm
blinking_window client
xdotool windowkill "$win"
ended_well client
echo "PASS"
