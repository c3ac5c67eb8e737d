#!/usr/bin/env bash
# brevant-run whose stdout nobody reads (a full pipe): a run by timer still
# ends on time with the all-off report last, and SIGTERM still stops it.
# With stdout and stderr closed, the status lines land nowhere, not in the
# first file the program opens (the trace).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

RUN="$BIN/tools/brevant-run"
export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home"
mkdir "$HOME"
printf '0:00:00, ON1\n0:00:00, BL2, 100, 100\n0:00:02, OFF1\n' >short.txt
printf '0:00:00, ON5\n0:01:00, OFF5\n' >long.txt

# Closed from the start.
mkdir -m 700 "$WORK/closed.run"
XDG_RUNTIME_DIR="$WORK/closed.run" BREVANT_EMULATED_TRACE="$WORK/closed.trace" \
  start_bg "$RUN" --by-timer short.txt <&- >&- 2>&-  # not through perl: it reopens them itself
closed_pid=$!

# A pipe already full, held open for reading but never read.
mkfifo stalled
exec 5<>stalled
dd if=/dev/zero of=stalled bs=4096 count=64 oflag=nonblock 2>/dev/null || true

mkdir -m 700 "$WORK/short.run" "$WORK/long.run"
XDG_RUNTIME_DIR="$WORK/short.run" BREVANT_EMULATED_TRACE="$WORK/short.trace" \
  start_watched short "$RUN" --by-timer short.txt >stalled 2>&1
XDG_RUNTIME_DIR="$WORK/long.run" BREVANT_EMULATED_TRACE="$WORK/long.trace" \
  start_watched long "$RUN" --by-timer long.txt >stalled 2>&1
long_pid=$WATCHED_PID

output5_on() { [ "$(trace_outs long.trace | tail -n1)" = 10 ]; }
wait_for output5_on || fail "stalled stdout: the long run never switched output 5 on"
kill -TERM "$long_pid"
[ "$(wait_status long 10)" = "exit 143" ] || fail "stalled stdout: SIGTERM did not stop the run: $(cat long.status 2>/dev/null)"
[ "$(trace_outs long.trace | tail -n1)" = 00 ] || fail "stalled stdout, SIGTERM: the last report is not all off"

got=$(wait_status short 15)
[ "$got" = "exit 0" ] || fail "stalled stdout: the run by timer ended with $got"
[ "$(trace_outs short.trace | tail -n1)" = 00 ] || fail "stalled stdout: the last report is not all off"
trace_outs short.trace | grep -q '^02$' || fail "stalled stdout: output 2 never blinked"
exec 5>&-

wait_exit "$closed_pid" 15
[ "$EXIT_CODE" = 0 ] || fail "closed stdout: the run ended with $EXIT_CODE"
bad=$(grep -Ev '^[0-9]+ 0 (OUT|IN)( [0-9A-F]{2}){9}$' closed.trace || true)
[ -z "$bad" ] || fail "closed stdout: the trace holds other lines: $bad"
# Nor in the lock file, the first the program opens, nor anywhere else.
landed=$(grep -rlE "Ready|Steps Done" "$WORK/closed.run" "$HOME" closed.trace || true)
[ -z "$landed" ] || fail "closed stdout: status lines landed in $landed"
[ "$(trace_outs closed.trace | tail -n1)" = 00 ] || fail "closed stdout: the last report is not all off"
echo "PASS"
