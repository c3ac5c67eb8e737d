#!/usr/bin/env bash
# Commands from the bus: each round trip gets its reply; what the run state
# forbids is refused and changes nothing; malformed, huge, unknown and a
# flood of them switch nothing; none without --mqtt-commands or a user; a
# test output ends off at its limit though the broker is killed meanwhile.
source "$(dirname "$0")/lib/common.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
start_broker

export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"
export BREVANT_MQTT_PASSWORD=$MQTT_PASSWORD
P=lorimet/test/card0
printf '0:00:00, ON1\r\n' >one.txt  # by timer: at once; by clock: at midnight only
outs() { grep ' OUT ' trace | cut -d' ' -f6 | tail -n +4 | paste -sd' ' || true; }
# send COMMAND, or send -f FILE: the reply on the result topic (within 5 s).
send() {
  mqtt_sub -t "$P/command/result" -C 1 -W 5 >reply 2>/dev/null &
  local s=$!
  sleep 0.3
  if [ "$1" = -f ]; then mqtt_pub -t "$P/command" -f "$2"; else mqtt_pub -t "$P/command" -m "$1"; fi
  wait $s || true
  cat reply
}
expect_reply() { local r; r=$(send "$1"); [ "$r" = "$2" ] || fail "$1: reply '$r', not '$2'"; }

# Commands need a user name: refused at once.
code=0; "$TOOLS/brevant-run" --by-clock one.txt --mqtt "$MQTT_URL" --mqtt-commands >/dev/null 2>err || code=$?
[ "$code" = 2 ] || fail "--mqtt-commands without --mqtt-user: exit $code"

start_bg "$TOOLS/brevant-run" --by-clock one.txt --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" \
  --mqtt-topic "$P" --mqtt-commands >run.out 2>run.err
run=$!
expect_retained "$P/availability" online 5
before=$(outs)

# Refused while the run holds the board: no report.
expect_reply "RUN_BY_TIMER" "REFUSED RUN_BY_TIMER: no run can start now (no file, or a run holds the board)"
expect_reply "TEST_OUTPUT 3 2" "REFUSED TEST_OUTPUT 3 2: a run holds the board"
# Bad input: a reply, nothing switched.
expect_reply "BLINK 3" "REFUSED BLINK 3: unknown command"
expect_reply "TEST_OUTPUT 9" "REFUSED TEST_OUTPUT 9: no output 9"
expect_reply "TEST_OUTPUT 1 61" "REFUSED TEST_OUTPUT 1 61: a test lasts 1 to 60 seconds"
head -c 200000 /dev/zero | tr '\0' 'A' >huge
r=$(send -f huge)
[ "${r#REFUSED }" != "$r" ] && has "$r" "too long" || fail "huge payload: '$r'"
r=$(send "$(printf 'ST\001OP')"); has "$r" "REFUSED" || fail "control bytes: '$r'"
# A flood: the program lives and switches nothing.
for i in $(seq 3000); do echo "TEST_OUTPUT $((i % 8 + 1)) 60"; echo "garbage $i"; done |
  mqtt_pub -t "$P/command" -l
sleep 1
kill -0 $run || fail "brevant-run ended under the flood"
[ "$(outs)" = "$before" ] || fail "refused commands switched: '$before' -> '$(outs)'"

# Stop, then a run by timer: its step fires, it ends by itself, and the
# program stays for the next command.
expect_reply STOP "OK STOP"
expect_retained "$P/run/mode" idle 5
expect_reply STOP "REFUSED STOP: no run to stop"
expect_reply RUN_BY_TIMER "OK RUN_BY_TIMER"
expect_retained "$P/run/steps" 1 5
expect_retained "$P/run/mode" idle 5
expect_retained "$P/output/1" OFF 5
kill -0 $run || fail "brevant-run ended with the run"
has "$(outs)" "01 00" || fail "the run by timer: '$(outs)'"
expect_reply "RESET_COUNTER 1" "OK RESET_COUNTER 1"

# A test output, then the broker killed: it still ends at its limit.
start=$(outs)
expect_reply "TEST_OUTPUT 3 2" "OK TEST_OUTPUT 3 2"
kill_broker
sleep 0.5
[ "$(outs)" = "$start 04" ] || fail "test output 3 not on: '$(outs)'"
sleep 2.5
[ "$(outs)" = "$start 04 00" ] || fail "test output 3 did not end at its limit: '$(outs)'"
# The broker again: we come back, with the state as it stands.
start_broker
expect_retained "$P/availability" online 15
expect_retained "$P/output/3" OFF 5
expect_reply "ALL_OFF" "OK ALL_OFF"

kill -TERM $run
wait_exit $run 10
[ "$EXIT_CODE" = 0 ] || fail "exit $EXIT_CODE after SIGTERM: $(cat run.err)"
expect_retained "$P/availability" offline 5

# Without --mqtt-commands nothing from the bus is taken, nor answered.
start_bg "$TOOLS/brevant-run" --by-clock one.txt --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" \
  --mqtt-topic "$P" >run2.out 2>&1
run=$!
expect_retained "$P/availability" online 5
before=$(outs)
r=$(send STOP)
[ -z "$r" ] || fail "a reply without --mqtt-commands: '$r'"
send "TEST_OUTPUT 1 5" >/dev/null
kill -0 $run || fail "STOP from the bus ended the run"
[ "$(outs)" = "$before" ] || fail "commands switched without --mqtt-commands"
kill -TERM $run
wait_exit $run 10
echo PASS
