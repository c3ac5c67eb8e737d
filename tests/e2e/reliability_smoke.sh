#!/usr/bin/env bash
# The window under faults, short enough for CI (scripts/reliability runs it
# longer): the board unplugged and plugged back while polling and during a
# run (the program keeps running, keeps what it wrote, shows no message),
# then closing at random moments of a run with all eight outputs blinking
# (the all-off report is always the last one, exit code 1). Each close
# prints how long the program took to end; scripts/reliability counts those
# within a second (no time is asserted here: CI machines are noisy).
#   LORIMET_RELIABILITY_CLOSES  closes at random moments (default 3)
#   LORIMET_RELIABILITY_FAULTS  unplug and plug cycles (default 1)
source "$(dirname "$0")/lib/common.bash"
own_display wm

closes=${LORIMET_RELIABILITY_CLOSES:-3}
faults=${LORIMET_RELIABILITY_FAULTS:-1}
export HOME="$WORK/home" LANG=C LC_ALL=C BREVANT_EMULATED_CARDS=0
mkdir -p "$HOME"
printf '100\r\n%s\r\n' "$HOME" >lorimet.ini  # poll every 100 ms, log in HOME
log="$HOME/CARD0-INS.txt"
program="$WORK/blink.txt"
for n in 1 2 3 4 5 6 7 8; do echo "0:00:00, BL$n, 100, 100"; done >"$program"
echo "0:00:30, ON1" >>"$program"

all_off="0 OUT 00 05 00 00 00 00 00 10 10"
ms() { echo $(($(date +%s%N) / 1000000)); }
count() { grep -c " $1 " "$BREVANT_EMULATED_TRACE" || true; }

# Starts the window on a fresh trace and control file; sets pid and win.
start_window() {
  export BREVANT_EMULATED_TRACE="$WORK/trace.$1" BREVANT_EMULATED_CONTROL="$WORK/control.$1"
  : >"$BREVANT_EMULATED_CONTROL"
  start_bg "$BIN/brevant"
  pid=$!
  win=$(wait_window $pid "Lorimet") || fail "$1: the main window did not show"
}
# OPEN FILE, the blink program typed into the dialog, RUN BY TIMER; returns
# once the board blinks.
run_blinks() {
  click_at page 11 196 60 38
  local dialog
  dialog=$(wait_window $pid "Open" 10) || fail "the file dialog did not open"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 1 "$program"
  xdotool key Return
  for _ in $(seq 50); do xdotool search --all --onlyvisible --pid $pid --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
  # The window takes clicks again once the load is done; a click that came
  # too early is given again (RUN BY TIMER is disabled once a run is on).
  for _ in 1 2 3 4 5; do
    sleep 0.3
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    click_at page 163 196 60 38
    for _ in $(seq 15); do [ "$(count OUT)" -ge 12 ] && return 0; sleep 0.05; done
  done
  fail "the run did not start blinking"
}
# Nothing but the main window is on screen: no message box.
only_main_window() {
  [ "$(xdotool search --all --onlyvisible --pid $pid 2>/dev/null | wc -l)" = 1 ] || fail "$1: a second window showed"
}
# Unplugged for a while: the process lives, the board sees nothing, the log
# file keeps its last reading; plugged back: `kind` reports come again.
unplug_and_plug() {
  local what=$1 kind=$2 before n_in n_out
  echo unplug >>"$BREVANT_EMULATED_CONTROL"
  sleep 0.3  # a read or write under way when it came may still land
  before=$(cat "$log")
  n_in=$(count IN) n_out=$(count OUT)
  sleep 1.2
  kill -0 $pid 2>/dev/null || fail "$what: the program ended while unplugged"
  [ "$(count IN)" = "$n_in" ] && [ "$(count OUT)" = "$n_out" ] || fail "$what: reports reached an unplugged board"
  [ "$(cat "$log")" = "$before" ] || fail "$what: the input log file changed while unplugged"
  [ "$(wc -l <"$log")" = 9 ] || fail "$what: the input log file lost its reading"
  only_main_window "$what"
  echo plug >>"$BREVANT_EMULATED_CONTROL"
  local seen
  seen=$(count "$kind")
  for _ in $(seq 200); do [ "$(count "$kind")" -gt "$seen" ] && break; sleep 0.05; done
  [ "$(count "$kind")" -gt "$seen" ] || fail "$what: no $kind report after plugging back"
  for _ in $(seq 200); do [ "$(cat "$log")" != "$before" ] && break; sleep 0.05; done
  [ "$(cat "$log")" != "$before" ] || fail "$what: the input log file was not written after plugging back"
  only_main_window "$what"
}
# Closes by the close box, or by EXIT with $2 = exit; checks the end.
close_and_check() {
  local what=$1 t0 took
  t0=$(ms)
  if [ "${2:-}" = exit ]; then click_at strip 239 319 70 30; else close_window "$win"; fi
  wait_exit $pid 5
  took=$(($(ms) - t0))
  [ "$EXIT_CODE" != timeout ] || fail "$what: the program did not end"
  [ "$EXIT_CODE" = 1 ] || fail "$what: exit code $EXIT_CODE, not 1"
  [ "$(tail -n1 "$BREVANT_EMULATED_TRACE" | cut -d' ' -f2-)" = "$all_off" ] ||
    fail "$what: the last report is not the all-off report: $(tail -n1 "$BREVANT_EMULATED_TRACE")"
  echo "$what: ended in $took ms, last report all off"
}

for i in $(seq "$faults"); do
  start_window "fault$i"
  for _ in $(seq 40); do [ -s "$log" ] && [ "$(count IN)" -ge 3 ] && break; sleep 0.05; done
  unplug_and_plug "unplugged while polling ($i)" IN
  run_blinks
  unplug_and_plug "unplugged during a run ($i)" OUT
  close_and_check "fault cycle $i"
  [ "$(od -An -c lorimet.ini | tr -s ' ')" = "$(printf '100\r\n%s\r\n' "$HOME" | od -An -c | tr -s ' ')" ] ||
    fail "fault cycle $i: the settings file was not saved"
done

for i in $(seq "$closes"); do
  start_window "close$i"
  run_blinks
  sleep "0.$(printf '%03d' $((RANDOM % 1000)))"
  [ $((RANDOM % 3)) = 0 ] && sleep 1
  if [ $((i % 2)) = 0 ]; then close_and_check "close $i by EXIT" exit; else close_and_check "close $i"; fi
done
echo "PASS: $faults fault cycles, $closes closes"
