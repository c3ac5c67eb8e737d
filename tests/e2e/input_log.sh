#!/usr/bin/env bash
# brevant-run polls the inputs and keeps the input log file, as the window
# does, and never writes the settings file.
source "$(dirname "$0")/lib/common.bash"

printf '200\r\n%s\r\n' "$WORK/logs" > lorimet.ini
mkdir logs
cp lorimet.ini settings.before
printf '12:00:00.5, ON1\r\n' > never.txt   # a fraction of a second: never fires
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace" BREVANT_EMULATED_CONTROL="$WORK/control"
: > control

start_bg "$TOOLS/brevant-run" --by-clock never.txt >run.out
pid=$!

log=logs/CARD0-INS.txt
expect() {  # waits up to $2 s for the log file to hold the lines $1
  local want=$1
  for _ in $(seq $(( ${2:-3} * 20 ))); do
    [ -f "$log" ] && [ "$(tr -d '\r' <"$log" | paste -sd' ')" = "$want" ] && return 0
    sleep 0.05
  done
  fail "log file holds '$(tr -d '\r' <"$log" 2>/dev/null | paste -sd' ')', expected '$want'"
}

# The start-up reading: every output off, so inputs off and counters 0.
for _ in $(seq 60); do [ -f "$log" ] && break; sleep 0.05; done
[ -f "$log" ] || fail "no log file after start-up"
[ "$(head -c 4 "$log" | od -An -c | tr -s ' ')" = " 0 \r \n 0" ] || fail "lines do not end in CR LF"

echo "inputs 0x11 128 255 4660 256" > control
expect "1 0 1 0 0 4660 256 128 255" 2

# Unplugged: the last reading stays, the runner keeps running.
echo "unplug" > control
sleep 0.6
expect "1 0 1 0 0 4660 256 128 255" 1
kill -0 $pid || fail "brevant-run ended when the board was unplugged"
printf 'plug\ninputs 0x80 1 2 3 4\n' > control
expect "0 0 0 0 1 3 4 1 2" 2

kill -INT $pid
wait_exit $pid 5
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after SIGINT"
cmp -s lorimet.ini settings.before || fail "brevant-run changed the settings file"
[ "$(tail -n1 trace | cut -d' ' -f3-)" = "OUT 00 05 00 00 00 00 00 10 10" ] || fail "last report is not all off"
echo PASS
