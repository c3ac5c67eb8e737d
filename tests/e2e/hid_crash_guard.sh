#!/usr/bin/env bash
# A crash of brevant-run with outputs on: the crash guard's own write(2) on
# the hidraw node reaches the board, and its last report is all off.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
start_board 0
printf '0:00:00, ON1\n0:00:00, ON3\n0:00:00, ON8\n0:10:00, OFF1\n' >on.txt
for sig in SEGV ABRT; do
  : >"$BOARD/trace"
  start_bg umockdev-wrapper "$TOOLS/brevant-run" --by-timer on.txt >$sig.out 2>$sig.err
  pid=$!
  for _ in $(seq 200); do grep -q "Steps Done: 3" $sig.out && break; sleep 0.05; done
  grep -q "Steps Done: 3" $sig.out || fail "$sig: the steps did not fire: $(cat $sig.out $sig.err)"
  [ "$(reports "$BOARD/trace" | tail -n 1)" = "00 05 85 00 00 00 00 10 10" ] ||
    fail "$sig: outputs 1, 3 and 8 are not on: $(reports "$BOARD/trace")"
  kill -$sig "$pid"
  wait_exit "$pid" 20
  [ "$EXIT_CODE" -gt 128 ] || fail "$sig: exit code $EXIT_CODE"
  [ "$(reports "$BOARD/trace" | tail -n 1)" = "00 05 00 00 00 00 00 10 10" ] ||
    fail "$sig: the last report is not all off: $(reports "$BOARD/trace" | tail -n 3)"
done
echo "PASS"
