#!/usr/bin/env bash
# brevant-run on a real Mosquitto: a subscriber's messages against what the
# emulated board received for a run by timer of timer-demo.txt, output for
# output and in order; the inputs and counters against the input log file;
# `offline` after the closing and, through the will, after SIGKILL.
source "$(dirname "$0")/lib/common.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
start_broker

printf '200\r\n%s\r\n' "$WORK/logs" >lorimet.ini
mkdir logs
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace" BREVANT_EMULATED_CONTROL="$WORK/control"
: >control
P=lorimet/test/card0
export BREVANT_MQTT_PASSWORD=$MQTT_PASSWORD
mqtt_sub_bg -v -t "$P/#" >"$WORK/sub.out"
sub=$!
sleep 0.5
start_bg "$TOOLS/brevant-run" --by-timer "$SRC/samples/timer-demo.txt" \
  --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" --mqtt-topic "$P" >run.out 2>run.err
run=$!
expect_retained "$P/availability" online 5
# The inputs change during the run, as a person at the board would.
sleep 3; echo "inputs 0x11 128 255 4660 256" >control
sleep 4; echo "inputs 0x04 7 9 4661 300" >control
wait_exit $run 40
[ "$EXIT_CODE" = 0 ] || fail "brevant-run: exit $EXIT_CODE: $(cat run.err)"
expect_retained "$P/availability" offline 5
sleep 0.5
kill "$sub"; wait "$sub" 2>/dev/null || true

# What the board received, bit for bit: each report that changes an output
# is one message on its topic, in order, none more. Two outputs switched by
# two timers at the same moment may reach the bus either way round.
board=$(grep ' OUT ' trace | cut -d' ' -f6 | while read -r h; do echo $((16#$h)); done | awk '
  { v = $1; for (n = 1; n <= 8; n++) { b = int(v / 2^(n-1)) % 2
      if (b != s[n]) { print n, (b ? "ON" : "OFF"); s[n] = b } } }')
got=$(grep "^$P/output/" <"$WORK/sub.out" | sed "s|^$P/output/||" | awk '
  !($1 in seen) && $2 == "OFF" { seen[$1] = 1; next }  # the start-up state
  { seen[$1] = 1; print }')
[ -n "$board" ] || fail "the board received no change"
board=$(sort -s -k1,1n <<<"$board"); got=$(sort -s -k1,1n <<<"$got")
# A blink's edge between the end of the event loop and the closing report
# finds no UI thread to pass it on: the bus may lack an output's last ON
# before the closing OFF (a known gap, not the broker's doing).
tail_cut=$(awk '{ l[NR] = $0; o[NR] = $1 } END { for (i = 1; i <= NR; i++) {
  if (l[i] ~ / ON$/ && i + 1 <= NR && o[i+1] == o[i] && l[i+1] ~ / OFF$/ && (i + 2 > NR || o[i+2] != o[i])) continue
  print l[i] } }' <<<"$board")
[ "$got" = "$board" ] || [ "$got" = "$tail_cut" ] || fail "$(diff <(echo "$board") <(echo "$got") | head -20)"
echo "outputs: $(wc -l <<<"$board") changes, as the board received them"

# The inputs as logged: after the closing, the log file's last reading
# (nine lines) and the retained values, field for field.
log=logs/CARD0-INS.txt
read -r d1 d2 d3 d4 d5 c1 c2 a1 a2 <<<"$(tr -d '\r' <"$log" | paste -sd' ')"
want="$(for v in $d1 $d2 $d3 $d4 $d5; do [ "$v" = 1 ] && echo ON || echo OFF; done | paste -sd' ') $c1 $c2 $a1 $a2"
have="$(for n in 1 2 3 4 5; do retained "$P/input/$n"; done | paste -sd' ') $(retained "$P/counter/1") $(retained "$P/counter/2") $(retained "$P/analog/1") $(retained "$P/analog/2")"
[ "$have" = "$want" ] || fail "retained inputs '$have', the log's last reading '$want'"
# Each reading set during the run reached the bus, in order, changes only.
sent() { grep "^$P/$1 " "$WORK/sub.out" | cut -d' ' -f2 | paste -sd' '; }
within() {  # the words of $1 appear in $2 in order, no word twice running
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); m = split(b, y, " "); i = 1
    for (j = 1; j <= m; j++) { if (j > 1 && y[j] == y[j-1]) exit 1; if (i <= n && y[j] == x[i]) i++ }
    exit !(i > n) }'
}
for t in "input/1 OFF ON OFF" "input/3 OFF ON OFF" "counter/1 0 4660 4661" \
         "counter/2 0 256 300" "analog/1 0 128 7" "analog/2 0 255 9"; do
  read -r topic values <<<"$t"
  within "$values" "$(sent "$topic")" || fail "$topic: published '$(sent "$topic")', set '$values'"
done
grep -q "^$P/run/file timer-demo.txt$\|^$P/run/file .*/timer-demo.txt$" "$WORK/sub.out" || fail "no file name"
grep -q "^$P/run/mode by timer$" "$WORK/sub.out" || fail "no mode"
[ "$(retained "$P/run/steps")" = 9 ] || fail "steps: $(retained "$P/run/steps")"
[ "$(retained "$P/run/status")" = Ready ] || fail "status: $(retained "$P/run/status")"

# SIGKILL: the broker says `offline` for us, through the will.
printf '12:00:00.5, ON1\r\n' >never.txt
start_bg "$TOOLS/brevant-run" --by-clock never.txt --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" --mqtt-topic "$P" >run2.out 2>&1
run=$!
expect_retained "$P/availability" online 5
kill -9 $run
expect_retained "$P/availability" offline 5
echo PASS
