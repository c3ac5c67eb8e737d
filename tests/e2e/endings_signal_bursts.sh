#!/usr/bin/env bash
# Bursts of stopping signals at a window blinking all eight outputs: the
# window never hangs, it ends with exit code 1 and the board's last report
# is the all-off report.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"
own_display wm

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" LANG=C LC_ALL=C
mkdir "$HOME"
for n in 1 2 3 4 5 6 7 8; do printf '0:00:00, BL%d, 20, 20\n' "$n"; done >blink8.txt
printf '0:01:00, OFF1\n' >>blink8.txt

blinking_window() {  # name
  local dir=$WORK/$1
  mkdir -p -m 700 "$dir/run"
  cd "$dir"
  XDG_RUNTIME_DIR="$dir/run" BREVANT_EMULATED_TRACE="$dir/trace" start_watched "$1" "$BIN/brevant" \
    >"$dir/out" 2>"$dir/err"
  cd "$WORK"
  pid=$WATCHED_PID
  win=$(wait_window "$pid" Lorimet) || fail "$1: no window"
  click_at page 11 196 60 38  # OPEN FILE
  dialog=$(wait_window "$pid" Open 10) || fail "$1: the file dialog did not open"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 2 "$WORK/blink8.txt"
  xdotool key Return
  for _ in $(seq 50); do xdotool search --all --onlyvisible --pid "$pid" --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
  sleep 0.5  # the window takes clicks again once the load is done
  click_at page 163 196 60 38  # RUN BY TIMER
  blinking() { [ "$(trace_outs "$dir/trace" | wc -l)" -ge 40 ]; }
  wait_for blinking || fail "$1: the outputs did not blink: $(trace_outs "$dir/trace" | tail -n5 | tr '\n' ' ')"
}

ended_well() {  # name
  local got
  got=$(wait_status "$1" 20)
  [ "$got" = "exit 1" ] || fail "$1: the window ended with $got, not exit 1"
  [ "$(grep " OUT " "$WORK/$1/trace" | tail -n1 | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
    fail "$1: the last report is not the all-off report: $(tail -n2 "$WORK/$1/trace")"
}

# burst NAME COUNT SIGNAL...: COUNT signals, cycling through the list, as
# fast as one process can send them.
burst() {
  local name=$1 count=$2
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
