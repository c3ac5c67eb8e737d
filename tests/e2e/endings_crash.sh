#!/usr/bin/env bash
# A crash of brevant-run or of the window (each crash signal sent with
# kill): the all-off report still reaches the board as the last, straight
# from the signal handler (no clearing reports, no closing path), and the
# program still dies of that signal.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home"
mkdir "$HOME"
printf '0:00:00, ON5\n0:01:00, OFF5\n' >long.txt

# tag program args...: in a working and runtime folder of its own.
start_one() {
  local tag=$1
  shift
  mkdir -p "$WORK/$tag.run" "$WORK/$tag.cwd"
  chmod 700 "$WORK/$tag.run" "$WORK/$tag.cwd"
  cd "$WORK/$tag.cwd"
  XDG_RUNTIME_DIR="$WORK/$tag.run" BREVANT_EMULATED_TRACE="$WORK/$tag.trace" \
    start_watched "$tag" "$@" >"$WORK/$tag.out" 2>"$WORK/$tag.err"
  cd "$WORK"
  eval "pid_$tag=$WATCHED_PID"
}
step_fired() { grep -q "Steps Done: 1" "$1.out" 2>/dev/null; }
three_reports() { [ "$(trace_outs "$1.trace" | wc -l)" -ge 3 ]; }
pid_of() { local v="pid_$1"; echo "${!v}"; }

# --- brevant-run, output 5 on ---------------------------------------------------
for sig in $CRASH_SIGNALS; do start_one "r$sig" "$BIN/tools/brevant-run" --by-timer "$WORK/long.txt"; done
for sig in $CRASH_SIGNALS; do
  wait_for step_fired "r$sig" || fail "brevant-run, SIG$sig: the first step did not fire: $(cat "r$sig.err")"
  kill -s "$sig" "$(pid_of "r$sig")"
done
for sig in $CRASH_SIGNALS; do
  got=$(wait_status "r$sig" 10)
  [ "$got" = "signal $(signum "$sig")" ] || fail "brevant-run, SIG$sig: ended with $got"
  [ "$(trace_outs "r$sig.trace" | tail -n2 | tr '\n' ' ')" = "10 00 " ] ||
    fail "brevant-run, SIG$sig: not output 5 on, then one all-off report: $(trace_outs "r$sig.trace" | tr '\n' ' ')"
  grep -q "Stopping" "r$sig.out" && fail "brevant-run, SIG$sig: took the stop path instead"
  [ "$(grep " OUT " "r$sig.trace" | tail -n1 | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
    fail "brevant-run, SIG$sig: last report: $(tail -n1 "r$sig.trace")"
done

# --- the window, after its start-up reports -------------------------------------
own_display
for sig in $CRASH_SIGNALS; do start_one "w$sig" "$BIN/brevant"; done
for sig in $CRASH_SIGNALS; do
  wait_window "$(pid_of "w$sig")" Lorimet >/dev/null || fail "window, SIG$sig: no window: $(cat "w$sig.err")"
  wait_for three_reports "w$sig" || fail "window, SIG$sig: no start-up reports"
  kill -s "$sig" "$(pid_of "w$sig")"
done
for sig in $CRASH_SIGNALS; do
  got=$(wait_status "w$sig" 10)
  [ "$got" = "signal $(signum "$sig")" ] || fail "window, SIG$sig: ended with $got"
  [ "$(trace_outs "w$sig.trace" | wc -l)" = 4 ] || fail "window, SIG$sig: no report after the start-up ones"
  [ "$(trace_outs "w$sig.trace" | tail -n1)" = 00 ] || fail "window, SIG$sig: the last report is not all off"
  [ ! -e "w$sig.cwd/lorimet.ini" ] || fail "window, SIG$sig: took the closing path instead"
done
echo "PASS"
