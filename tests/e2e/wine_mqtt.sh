#!/usr/bin/env bash
# brevant-run.exe under Wine on a real Mosquitto on 127.0.0.1: a run by timer
# of timer-demo.txt on the emulated board publishes each output change as the
# board received it, in order, the run's end state, and `offline` at the
# closing; the password file is refused unless only its owner may read it.
source "$(dirname "$0")/lib/wine.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
WRUN="$WIN_TOOLS/brevant-run.exe"
start_broker

export LANG=C.UTF-8 LC_ALL=C.UTF-8 BREVANT_EMULATED_CARDS=0
unset BREVANT_MQTT_PASSWORD
P=lorimet/wine/card0
demo="$SRC/samples/timer-demo.txt"
code() { local c=0; "$@" >out.txt 2>err.txt || c=$?; echo "$c"; }

# --- Refused before the run: nothing switched, nothing on the bus ---------------
printf '%s\r\n' "$MQTT_PASSWORD" >pw-open.txt
chmod 644 pw-open.txt
c=$(BREVANT_EMULATED_TRACE="$WORK/refused.trace" code "$WINE" "$WRUN" --by-timer "$demo" --mqtt "$MQTT_URL" \
  --mqtt-user "$MQTT_USER" --mqtt-password-file "$(winpath pw-open.txt)" --mqtt-topic "$P")
[ "$c" = 1 ] || fail "a password file others may read: exit code $c: $(cat err.txt)"
grep -q 'mqtt-password-file: .*owner' err.txt || fail "a password file others may read: $(cat err.txt)"
if [ -f refused.trace ] && grep ' OUT ' refused.trace | grep -qv ' 00$'; then
  fail "a refused start switched outputs: $(cat refused.trace)"
fi
[ -z "$(retained "$P/availability")" ] || fail "a refused start reached the bus"

# --- The timer demo with a password file of the owner's alone -------------------
printf '%s\r\n' "$MQTT_PASSWORD" >pw.txt
chmod 600 pw.txt
mqtt_sub_bg -v -t "$P/#" >"$WORK/sub.out"
sub=$!
sleep 0.5
BREVANT_EMULATED_TRACE="$WORK/trace" start_bg "$WINE" "$WRUN" --by-timer "$demo" --mqtt "$MQTT_URL" \
  --mqtt-user "$MQTT_USER" --mqtt-password-file "$(winpath pw.txt)" --mqtt-topic "$P" >run.out 2>run.err
run=$!
# Wine's start-up is slow on a busy machine.
expect_retained "$P/availability" online 60
wait_exit $run 90
[ "$EXIT_CODE" = 0 ] || fail "brevant-run.exe: exit $EXIT_CODE: $(cat run.err)"
expect_retained "$P/availability" offline 5
sleep 0.5
kill "$sub"; wait "$sub" 2>/dev/null || true
grep -q "^$P/availability online$" "$WORK/sub.out" || fail "never online: $(cat "$WORK/sub.out")"
[ "$(grep "^$P/availability " "$WORK/sub.out" | tail -n1)" = "$P/availability offline" ] ||
  fail "the last availability is not offline"

# Each report that changed an output is one message on its topic, in order,
# none more. Two outputs switched at the same moment may reach the bus either
# way round; a blink's last ON just before the closing may be missing, as on
# Linux (the closing finds no UI thread to pass it on).
board=$(grep ' OUT ' trace | cut -d' ' -f6 | while read -r h; do echo $((16#$h)); done | awk '
  { v = $1; for (n = 1; n <= 8; n++) { b = int(v / 2^(n-1)) % 2
      if (b != s[n]) { print n, (b ? "ON" : "OFF"); s[n] = b } } }')
got=$(grep "^$P/output/" <"$WORK/sub.out" | sed "s|^$P/output/||" | awk '
  !($1 in seen) && $2 == "OFF" { seen[$1] = 1; next }  # the start-up state
  { seen[$1] = 1; print }')
[ -n "$board" ] || fail "the board received no change"
board=$(sort -s -k1,1n <<<"$board"); got=$(sort -s -k1,1n <<<"$got")
tail_cut=$(awk '{ l[NR] = $0; o[NR] = $1 } END { for (i = 1; i <= NR; i++) {
  if (l[i] ~ / ON$/ && i + 1 <= NR && o[i+1] == o[i] && l[i+1] ~ / OFF$/ && (i + 2 > NR || o[i+2] != o[i])) continue
  print l[i] } }' <<<"$board")
[ "$got" = "$board" ] || [ "$got" = "$tail_cut" ] || fail "$(diff <(echo "$board") <(echo "$got") | head -20)"
echo "outputs: $(wc -l <<<"$board") changes, as the board received them"
for n in 1 2 3 4 5 6 7 8; do
  [ "$(retained "$P/output/$n")" = OFF ] || fail "output $n is retained as '$(retained "$P/output/$n")' after the closing"
done
[ "$(retained "$P/run/steps")" = 9 ] || fail "steps: $(retained "$P/run/steps")"
[ "$(retained "$P/run/status")" = Ready ] || fail "status: $(retained "$P/run/status")"
grep -q "^$P/run/mode by timer$" "$WORK/sub.out" || fail "no mode"
grep -q "^$P/run/file .*timer-demo.txt$" "$WORK/sub.out" || fail "no file name"
# The discovery config names the card, tied to the availability topic.
[ -n "$(mqtt_sub -t 'homeassistant/#' -C 1 -W 2 --retained-only 2>/dev/null | grep "$P/availability")" ] ||
  fail "no discovery config tied to $P/availability"
echo PASS
