#!/usr/bin/env bash
# A stop while one second's group of a million steps fires: brevant-run
# hears it between two steps and ends with every output off, long before
# the group would be done.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" BREVANT_EMULATED_TRACE="$WORK/trace"
mkdir "$HOME"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "0:00,BL1,100,100" }' >huge.txt

start_watched run "$TOOLS/brevant-run" --by-timer huge.txt >run.out 2>run.err
# The group is under way once its arming reports reach the board.
armed() { (($(grep -c " OUT " trace 2>/dev/null || echo 0) > 20)); }
for _ in $(seq 1200); do armed && break; sleep 0.05; done
armed || fail "the group did not start firing: $(cat run.err)"
kill -TERM "$WATCHED_PID"
sent=$(date +%s.%N)
got=$(wait_status run 30)
[ "$got" = "exit $((128 + $(signum TERM)))" ] || fail "SIGTERM: ended with $got"
took=$(echo "$(date +%s.%N) - $sent" | bc)
# A generous bound against the whole group (tens of seconds) on a busy machine.
(($(echo "$took < 8" | bc))) || fail "the stop took ${took} s"
! grep -q "Steps Done: 1000000" run.out || fail "the whole group fired before the stop"
[ "$(trace_outs trace | tail -n1)" = 00 ] || fail "the last report is not all off"
echo "PASS"
