#!/usr/bin/env bash
# The broker killed in the middle of a blinking run: the board receives the
# same changes as in a run without MQTT; the broker back: the state as it
# stands is published again. A subscriber that stops reading holds up no
# step.
source "$(dirname "$0")/lib/common.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
start_broker

export BREVANT_EMULATED_CARDS=0 BREVANT_MQTT_PASSWORD=$MQTT_PASSWORD
P=lorimet/test/card0
cat >blink.txt <<'SEQ'
0:00:00, BL1, 310, 310
0:00:00, ON3
0:00:01, BL2, 170, 170
0:00:04, OFF1
0:00:05, OFF2
0:00:08, OFF3
SEQ
# Each output's changes, in order, output by output: edges of two outputs
# that fall together come either way round in any two runs.
changes() {
  grep ' OUT ' "$1" | cut -d' ' -f6 | while read -r h; do echo $((16#$h)); done | awk '
    { for (n = 1; n <= 8; n++) { b = int($1 / 2^(n-1)) % 2; if (b != s[n]) { print n, b; s[n] = b } } }' |
    sort -s -k1,1n | paste -sd' '
}

# A run by timer keeps its later steps on the second: both runs start at the
# same fraction of one, so that a blink has as many edges before its end.
# The first step fires at once, the later ones on the second, so BL1 runs
# for 4 s less the start's fraction of a second (40 to 200 ms here): at 310 ms
# a phase its end stays inside the 13th phase for any such fraction; BL2
# runs whole seconds, 23.5 of its phases. A late step on a busy machine then
# still ends each after as many edges.
at_fraction() { python3 -c 'import time; time.sleep((1.05 - time.time() % 1) % 1)'; }
at_fraction
BREVANT_EMULATED_TRACE="$WORK/plain.trace" "$TOOLS/brevant-run" --by-timer blink.txt >plain.out 2>&1 ||
  fail "the run without MQTT failed: $(cat plain.out)"

# A subscriber that stops reading, for the whole run.
mqtt_sub_bg -t "$P/#" >/dev/null
stalled=$!
kill -STOP $stalled
at_fraction
start_bg env BREVANT_EMULATED_TRACE="$WORK/mqtt.trace" "$TOOLS/brevant-run" --by-timer --events blink.txt \
  --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" --mqtt-topic "$P" >mqtt.out 2>mqtt.err
run=$!
expect_retained "$P/availability" online 5
sleep 1.5
kill_broker
sleep 0.3
start_broker
# Back with the state as it stands then: output 3 is still on.
expect_retained "$P/output/3" ON 5
expect_retained "$P/availability" online 2
wait_exit $run 20
[ "$EXIT_CODE" = 0 ] || fail "brevant-run: exit $EXIT_CODE: $(cat mqtt.err)"
[ "$(changes mqtt.trace)" = "$(changes plain.trace)" ] ||
  fail "the board received other changes with MQTT ($(grep STEP mqtt.out | paste -sd"|")): $(diff <(changes plain.trace | tr ' ' '\n' | paste -d' ' - -) <(changes mqtt.trace | tr ' ' '\n' | paste -d' ' - -) | head)"
expect_retained "$P/output/3" OFF 5
expect_retained "$P/availability" offline 5
kill -CONT $stalled

# Each step fired on time, the stalled reader notwithstanding: the --events
# times against the first step's (the bound is generous: a shared machine).
awk '$2 == "STEP" { split($1, t, "T"); split(t[2], h, ":"); s = h[1] * 3600 + h[2] * 60 + h[3]
       if (!n++) first = s; print $3, s - first }' mqtt.out >steps
want="0 0
1 0
2 1
3 4
4 5
5 8"
late=$(paste -d' ' <(echo "$want") steps | awk '{ d = $4 - $2; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }')
awk -v l="$late" 'BEGIN { exit !(l < 0.5) }' || fail "a step came ${late} s late: $(cat steps)"
echo "PASS (latest step ${late} s off)"
