#!/usr/bin/env bash
# Bursts of stopping signals at a window blinking all eight outputs: the
# window never hangs, it ends with exit code 1 and the board's last report
# is the all-off report.
# shellcheck disable=SC2154  # pid, win and _bg_pids are set by lib/
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"
own_display wm

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" LANG=C LC_ALL=C
mkdir "$HOME"
for n in 1 2 3 4 5 6 7 8; do printf '0:00:00, BL%d, 20, 20\n' "$n"; done >blink8.txt
printf '0:01:00, OFF1\n' >>blink8.txt

blinking_window() {  # name
  local dir=$WORK/$1
  window_run_by_timer "$1" "$WORK/blink8.txt"
  blinking() { [ "$(trace_outs "$dir/trace" | wc -l)" -ge 40 ]; }
  wait_for blinking || fail "$1: the outputs did not blink: $(trace_outs "$dir/trace" | tail -n5 | tr '\n' ' ')"
}

ended_well() {  # name
  local got
  got=$(wait_status "$1" 20)
  [ "$got" = "exit 1" ] || fail "$1: the window ended with $got, not exit 1"
  last_report_all_off "$1"
}

# burst NAME COUNT SIGNAL...: COUNT signals, cycling through the list, as
# fast as one process can send them.
burst() {
  local count=$2
  shift 2
  local nums=()
  for s in "$@"; do nums+=("$(signum "$s")"); done
  perl -e 'my ($pid, $count, @s) = @ARGV; for my $i (0 .. $count - 1) { kill $s[$i % @s], $pid }' \
    "$pid" "$count" "${nums[@]}"
}

for trial in 1 2; do
  blinking_window "rt$trial"
  burst "rt$trial" 300 RTMIN
  ended_well "rt$trial"
  blinking_window "term$trial"
  burst "term$trial" 1000 TERM
  ended_well "term$trial"
  blinking_window "mixed$trial"
  burst "mixed$trial" 1000 TERM INT HUP QUIT USR1 USR2 ALRM RTMIN RTMIN+1 RTMAX
  ended_well "mixed$trial"
done
echo "PASS"
