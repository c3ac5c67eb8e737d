#!/usr/bin/env bash
# The window's threads get next to no processor time for seconds (a
# real-time task holds the one processor they may use) while three outputs
# blink and then settle: the board does not wait for the window, and once
# the window runs again each light shows its output as it now stands.
# shellcheck disable=SC2154  # pid and win are set by lib/
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

chrt -f 50 true 2>/dev/null || skip "no real-time scheduling here (chrt -f: $(chrt -f 50 true 2>&1))"
export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" LANG=C LC_ALL=C
mkdir "$HOME"
# At 7 s outputs 1 and 3 stay on and 2 goes off; the run goes on to 60 s.
printf '%s\n' '0:00:00, BL1, 100, 100' '0:00:00, BL2, 130, 70' '0:00:00, BL3, 50, 150' \
  '0:00:07, ON1' '0:00:07, OFF2' '0:00:07, ON3' '0:01:00, OFF1' >steps.txt

own_display wm
window_run_by_timer starved "$WORK/steps.txt"
blinking() { [ "$(trace_outs "$WORK/starved/trace" | wc -l)" -gt 8 ]; }
wait_for blinking || fail "the run did not start: $(trace_outs "$WORK/starved/trace" | tr '\n' ' ')"
# The last processor this test may use.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')
for task in /proc/"$pid"/task/*; do taskset -p -c "$cpu" "${task##*/}" >/dev/null || fail "taskset ${task##*/}"; done
# timeout itself stays off that processor, so it can end the task.
timeout 9 taskset -c "$cpu" chrt -f 50 yes >/dev/null || true
settled() { [ "$(trace_outs "$WORK/starved/trace" | tail -n1)" = 05 ]; }
until_true settled || fail "the outputs did not settle at 05: $(trace_outs "$WORK/starved/trace" | tail -n4 | tr '\n' ' ')"
shown() { light_on 1 && not light_on 2 && light_on 3; }
until_true shown || {
  import -window "$win" "$WORK/shot.png" 2>/dev/null
  fail "the lights show 1 $(light_on 1 && echo on || echo off), 2 $(light_on 2 && echo on || echo off)," \
    "3 $(light_on 3 && echo on || echo off) for outputs 05"
}
close_window "$win"
got=$(wait_status starved 10)
[ "$got" = "exit 1" ] || fail "the window ended with $got"
last_report_all_off starved
echo "PASS"
