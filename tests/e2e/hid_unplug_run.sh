#!/usr/bin/env bash
# The board is unplugged while brevant-run runs: it says so once on stderr,
# with the time, keeps the last reading, does not busy-loop, does not open a
# board plugged in again, and closes as usual.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
start_board 0
board inputs 0x11 128 255 4660 256

printf '100\r\n%s\r\n' "$WORK/logs" >lorimet.ini
mkdir logs
printf '12:00:00.5, ON1\r\n' >never.txt  # a fraction of a second: never fires
start_bg umockdev-wrapper "$TOOLS/brevant-run" --by-clock never.txt >run.out 2>run.err
pid=$!
log=logs/CARD0-INS.txt
want="1 0 1 0 0 4660 256 128 255"
for _ in $(seq 100); do [ "$(tr -d '\r' <"$log" 2>/dev/null | paste -sd' ')" = "$want" ] && break; sleep 0.05; done
[ "$(tr -d '\r' <"$log" | paste -sd' ')" = "$want" ] || fail "before the unplug the log file holds: $(cat "$log")"
[ ! -s run.err ] || fail "stderr before the unplug: $(cat run.err)"

board unplug
wait_state "unplugged /dev/hidraw0"
board plug 0
wait_state "plugged /dev/hidraw1 0"
# CPU time over 10 s unplugged: a guard against a busy loop, not a measure.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
used=$(( $(ticks) - before ))
hz=$(getconf CLK_TCK)
[ "$used" -lt $((hz * 2)) ] || fail "unplugged, brevant-run used $used of $((hz * 10)) ticks in 10 s"
kill -0 "$pid" || fail "brevant-run ended when the board was unplugged: $(cat run.err)"

grep -q "opened /dev/hidraw1" "$BOARD/state" && fail "the board plugged again was opened"
[ "$(tr -d '\r' <"$log" | paste -sd' ')" = "$want" ] || fail "the last reading did not stay: $(cat "$log")"
[ "$(wc -l <run.err)" = 1 ] || fail "stderr after the unplug: $(cat run.err)"
grep -Eqx 'brevant-run: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} the board stopped answering' run.err ||
  fail "stderr after the unplug: $(cat run.err)"

kill -TERM "$pid"
wait_exit "$pid" 20
[ "$EXIT_CODE" = 0 ] || fail "stopped by SIGTERM while unplugged: exit code $EXIT_CODE: $(cat run.err)"
[ "$(tail -n2 run.out)" = "Stopping...
Ready" ] || fail "last lines: $(cat run.out)"
# The closing report had no board to reach: said once, nothing more.
[ "$(wc -l <run.err)" = 2 ] || fail "stderr at the closing: $(cat run.err)"
tail -n1 run.err | grep -Eq '^brevant-run: .* the closing report \(every output off\) did not reach the board$' ||
  fail "the unsent closing report was not said: $(cat run.err)"
echo "PASS"
