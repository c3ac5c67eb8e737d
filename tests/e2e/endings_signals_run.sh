#!/usr/bin/env bash
# brevant-run and every signal that would end it: each stopping signal is
# STOP (the clearing reports, the all-off report last, "Stopping..." and
# "Ready", exit 128 + its number), each ignored one changes nothing. All
# runs at once, each with a runtime folder of its own.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

RUN="$BIN/tools/brevant-run"
export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home"
mkdir "$HOME"
printf '0:00:00, ON5\n0:01:00, OFF5\n' >long.txt

start_one() {  # tag
  mkdir -m 700 "$WORK/$1.run"
  XDG_RUNTIME_DIR="$WORK/$1.run" BREVANT_EMULATED_TRACE="$WORK/$1.trace" \
    start_watched "$1" "$RUN" --by-timer long.txt >"$1.out" 2>"$1.err"
  eval "pid_$2=$WATCHED_PID"
}
step_fired() { grep -q "Steps Done: 1" "$1.out" 2>/dev/null; }

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  start_one "s$n" "$n"
done <<<"$ENDING_SIGNALS"

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  wait_for step_fired "s$n" || fail "SIG$sig: the first step did not fire: $(cat "s$n.err")"
  pid_var="pid_$n"
  kill -s "$sig" "${!pid_var}"
  if [ "$kind" = ignore ]; then
    sleep 0.2
    kill -0 "${!pid_var}" 2>/dev/null || fail "SIG$sig ended brevant-run: $(cat "$WORK/s$n.status")"
    kill -s TERM "${!pid_var}"
  fi
done <<<"$ENDING_SIGNALS"

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  want=$sig
  [ "$kind" = ignore ] && want=TERM
  got=$(wait_status "s$n" 10)
  [ "$got" = "exit $((128 + $(signum "$want")))" ] || fail "SIG$sig: ended with $got, not exit 128 + SIG$want"
  [ "$(tail -n2 "s$n.out")" = "Stopping...
Ready" ] || fail "SIG$sig: last lines: $(cat "s$n.out")"
  [ "$(trace_outs "s$n.trace" | tail -n10 | head -n1)" = 10 ] || fail "SIG$sig: output 5 was not on before the end"
  [ "$(trace_outs "s$n.trace" | tail -n1)" = 00 ] || fail "SIG$sig: the last report is not all off"
done <<<"$ENDING_SIGNALS"
echo "PASS"
