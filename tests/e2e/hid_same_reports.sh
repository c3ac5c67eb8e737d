#!/usr/bin/env bash
# The board under umockdev, reached through hidapi as a user's board,
# receives the very reports that the emulated board records for the same
# run of brevant-run: the start-up and closing, a blinking run stopped by
# SIGTERM, and the timer demo.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
RUN="$TOOLS/brevant-run"
start_board 0

# run NAME ARGS...: brevant-run on both boards at once, each copy with a
# runtime folder of its own; NAME.e.trace and NAME.h.trace hold the reports.
run() {
  local name=$1; shift
  mkdir -m 700 "$WORK/$name.e.run" "$WORK/$name.h.run"
  : >"$BOARD/trace"
  XDG_RUNTIME_DIR="$WORK/$name.e.run" BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/$name.e.trace" \
    start_bg "$RUN" "$@" >"$name.e.out" 2>"$name.e.err"
  epid=$!
  XDG_RUNTIME_DIR="$WORK/$name.h.run" start_bg umockdev-wrapper "$RUN" "$@" >"$name.h.out" 2>"$name.h.err"
  hpid=$!
}
finish() {  # finish NAME: waits for both copies, keeps the harness's trace
  local name=$1
  wait_exit "$epid" 60; local e=$EXIT_CODE
  wait_exit "$hpid" 60; local h=$EXIT_CODE
  [ "$e" = "$h" ] || fail "$name: exit code $e on the emulated board, $h on the hid board: $(cat "$name.h.err")"
  cp "$BOARD/trace" "$WORK/$name.h.trace"
  reports "$WORK/$name.e.trace" >"$name.e"
  reports "$WORK/$name.h.trace" >"$name.h"
  [ -s "$name.h" ] || fail "$name: the hid board received nothing: $(cat "$name.h.err")"
}
same() {
  cmp -s "$1.e" "$1.h" || { diff -u "$1.e" "$1.h" >&2 || true; fail "$1: other reports on the hid board"; }
}
wait_line() {
  for _ in $(seq 200); do grep -qx "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "no line '$2' in $1: $(cat "$1")"
}

# The start-up reports, then the closing report: a file that fails to load.
printf 'not a step\n' >bad.txt
run startup --by-timer bad.txt
finish startup
same startup
[ "$(wc -l <startup.h)" = 4 ] || fail "start-up: $(cat startup.h)"

# A blink whose phases last a minute, stopped by SIGTERM once it is on.
printf '0:00:00, BL1, 60000, 60000\n0:10:00, OFF1\n' >blink.txt
run blink --by-timer blink.txt
wait_line blink.e.out "Steps Done: 1"
wait_line blink.h.out "Steps Done: 1"
kill -TERM "$epid" "$hpid"
finish blink
same blink

# The timer demo: the same reports, but for the blink edges that race a step
# that cuts their blink, or the closer (two reports more or less), and every
# output off at the end.
run demo --by-timer "$SRC/samples/timer-demo.txt"
finish demo
cmp -s demo.e.out demo.h.out || fail "timer demo: other status lines: $(diff demo.e.out demo.h.out)"
le=$(wc -l <demo.e) lh=$(wc -l <demo.h)
[ $((le - lh)) -le 2 ] && [ $((lh - le)) -le 2 ] || { diff demo.e demo.h >&2 || true; fail "timer demo: $le reports on the emulated board, $lh on the hid board"; }
head -n 3 demo.e >demo.e.start; head -n 3 demo.h >demo.h.start
cmp -s demo.e.start demo.h.start || fail "timer demo: other start-up reports: $(cat demo.h.start)"
[ "$(tail -n 1 demo.h)" = "$(tail -n 1 demo.e)" ] || fail "timer demo: another last report: $(tail -n 1 demo.h)"
echo "PASS"
