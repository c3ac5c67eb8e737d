#!/usr/bin/env bash
# The window and every signal that would end it: each stopping signal
# closes it as EXIT does (one closing report, all off, the settings saved,
# exit code 1), each ignored one changes nothing. All windows at once on one
# display, each with a working and runtime folder of its own.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"
own_display

export BREVANT_EMULATED_CARDS=0 LANG=C LC_ALL=C

start_one() {  # n
  mkdir -p "$WORK/w$1.run" "$WORK/w$1.cwd" "$WORK/w$1.home"
  chmod 700 "$WORK/w$1.run" "$WORK/w$1.cwd" "$WORK/w$1.home"
  cd "$WORK/w$1.cwd"
  HOME="$WORK/w$1.home" XDG_RUNTIME_DIR="$WORK/w$1.run" BREVANT_EMULATED_TRACE="$WORK/w$1.trace" \
    start_watched "w$1" "$BIN/brevant" >"$WORK/w$1.out" 2>"$WORK/w$1.err"
  cd "$WORK"
  eval "pid_$1=$WATCHED_PID"
}
three_reports() { [ "$(trace_outs "$1.trace" | wc -l)" -ge 3 ]; }

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  start_one "$n"
done <<<"$ENDING_SIGNALS"

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  pid_var="pid_$n"
  wait_window "${!pid_var}" Lorimet >/dev/null || fail "SIG$sig: no window: $(cat "w$n.err")"
  wait_for three_reports "w$n" || fail "SIG$sig: no start-up reports"
  kill -s "$sig" "${!pid_var}"
  if [ "$kind" = ignore ]; then
    sleep 0.2
    kill -0 "${!pid_var}" 2>/dev/null || fail "SIG$sig ended the window: $(cat "w$n.status")"
    [ "$(trace_outs "w$n.trace" | wc -l)" = 3 ] || fail "SIG$sig: a report was sent"
    kill -s TERM "${!pid_var}"
  fi
done <<<"$ENDING_SIGNALS"

n=0
while read -r sig kind; do
  [ -n "$sig" ] || continue
  n=$((n + 1))
  got=$(wait_status "w$n" 10)
  [ "$got" = "exit 1" ] || fail "SIG$sig: the window ended with $got, not exit 1"
  [ "$(trace_outs "w$n.trace" | wc -l)" = 4 ] || fail "SIG$sig: not one closing report after the start-up ones"
  [ "$(grep " OUT " "w$n.trace" | tail -n1 | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
    fail "SIG$sig: the last report is not the all-off report"
  [ "$(wc -l <"w$n.cwd/lorimet.ini")" = 2 ] || fail "SIG$sig: the settings were not saved"
done <<<"$ENDING_SIGNALS"
echo "PASS"
