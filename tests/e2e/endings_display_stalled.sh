#!/usr/bin/env bash
# The X server stops answering (SIGSTOP) while the window runs by timer:
# the board does not wait for the display. Blinking goes on, a later step
# still switches its output, and a stop signal meanwhile still ends the
# program with the all-off report last.
# shellcheck disable=SC2154  # pid, win and _bg_pids are set by lib/
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" LANG=C LC_ALL=C
mkdir "$HOME"
printf '0:00:00, ON1\n0:00:00, BL2, 100, 100\n0:00:08, OFF1\n0:00:12, OFF2\n' >steps.txt

xvfb=
stalled() { [ -n "$xvfb" ] && kill -STOP "$xvfb"; }
resume() { [ -n "$xvfb" ] && kill -CONT "$xvfb" 2>/dev/null || true; }
trap 'resume; _cleanup' EXIT

running_window() {  # name
  local dir=$WORK/$1
  window_run_by_timer "$1" "$WORK/steps.txt"
  started() { trace_outs "$dir/trace" | tail -n +4 | grep -qx 03; }
  wait_for started || fail "$1: the run did not start: $(trace_outs "$dir/trace" | tr '\n' ' ')"
}
reports() { trace_outs "$WORK/$1/trace" | wc -l; }

# The display stalls for 13 s from about the first second of the run.
own_display wm
xvfb=$(pgrep -P "${_bg_pids[0]}" -x Xvfb) || fail "no Xvfb below the x-server"
running_window stall
stalled
sleep 4
before=$(reports stall)
sleep 2
[ "$(reports stall)" -gt $((before + 10)) ] || fail "stall: the board got no blink edges while the display stalled"
sleep 7  # past OFF1 at 8 s and OFF2 at 12 s
last=$(trace_outs "$WORK/stall/trace" | tail -n1)
[ "$last" = 00 ] || fail "stall: OFF1 and OFF2 did not arrive: $(trace_outs "$WORK/stall/trace" | tail -n4 | tr '\n' ' ')"
ended=$(reports stall)
sleep 1
[ "$(reports stall)" = "$ended" ] || fail "stall: output 2 still blinks after OFF2"
resume
close_window "$win"
got=$(wait_status stall 10)
[ "$got" = "exit 1" ] || fail "stall: the window ended with $got after the display came back"

# A stop signal while the display stalls.
running_window term
stalled
sleep 1
kill -TERM "$pid"
got=$(wait_status term 5)
[ "$got" = "exit 1" ] || fail "term: a stalled window ended with $got, not exit 1"
last_report_all_off term
resume
echo "PASS"
