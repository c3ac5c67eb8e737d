#!/usr/bin/env bash
# brevant-check --timeline --by-clock on both nights that change daylight
# saving in Berlin, against brevant-run --by-clock on a wall clock faked by
# libfaketime a few seconds before the seconds that matter: the same
# reports at the same Unix seconds. Spring: 02:00:00 never comes and the
# steps of 03:00 fire; autumn: 02:30:00 comes twice.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
RUN="$TOOLS/brevant-run"
[ -x "$CHECK" ] && [ -x "$RUN" ] || fail "no $CHECK or $RUN"
FAKE=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKE" ] || skip "no libfaketime (scripts/deps installs it)"
export TZ=Europe/Berlin BREVANT_EMULATED_CARDS=0
[ "$(date -d @1774746000 +%H)" = 03 ] || skip "no time zone data for Europe/Berlin"

# "SECOND OUTPUTS" of each output report.
seconds_outs() { while read -r us _ _ _ _ outs _; do echo "$((us / 1000000)) $outs"; done; }

# real NAME START STEPS FILE: brevant-run by clock from Unix second START
# until STEPS steps have fired; NAME.reports: its reports after the three
# of start-up.
real() {
  local name=$1 start=$2 steps=$3 file=$4
  BREVANT_EMULATED_TRACE="$WORK/$name.trace" LD_PRELOAD="$FAKE" FAKETIME_FMT=%s FAKETIME="@$start" \
    FAKETIME_DONT_FAKE_MONOTONIC=1 start_bg "$RUN" --by-clock "$file" >"$name.out" 2>"$name.err"
  local pid=$!
  for _ in $(seq 200); do grep -q "Steps Done: $steps" "$name.out" 2>/dev/null && break; sleep 0.05; done
  grep -q "Steps Done: $steps" "$name.out" || fail "$name: the steps did not fire: $(cat "$name.out" "$name.err")"
  sleep 1.2  # a step too many would have fired by now
  kill -INT "$pid"
  wait_exit "$pid" 10
  [ "$EXIT_CODE" = 0 ] || fail "$name: brevant-run ended with $EXIT_CODE"
  grep -q "Steps Done: $((steps + 1))" "$name.out" && fail "$name: a step too many: $(cat "$name.out")"
  grep ' OUT ' "$name.trace" | sed '1,3d' | seconds_outs >"$name.reports"
}

# sim START FROM FOR FILE: the timeline on START's date, into sim.reports.
sim() {
  LD_PRELOAD="$FAKE" FAKETIME_FMT=%s FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    "$CHECK" --timeline --by-clock --from "$2" --for "$3" "$4" >sim.trace 2>sim.err ||
    fail "brevant-check --timeline: $(cat sim.err)"
  grep ' OUT ' sim.trace | seconds_outs >sim.reports
}

# --- Spring, 2026-03-29: 01:59:57 CET, then 03:00:00 CEST ----------------------
printf '01:59:59,ON1\n02:00:00,ON2\n03:00:00,ON3\n03:00:01,ON4\n' >spring.txt
real spring 1774745997 3 spring.txt
head -n 3 spring.reports >real.txt
sim 1774745997 01:59:57 6s spring.txt
head -n 3 sim.reports >sim.txt
printf '1774745999 01\n1774746000 05\n1774746001 0D\n' >want.txt
diff want.txt real.txt >/dev/null || fail "spring: brevant-run did not do as expected: $(cat real.txt)"
diff real.txt sim.txt || fail "spring: the timeline differs from the run (above)"
grep -q ' STEP 1 2 ' sim.trace && fail "spring: the timeline fires 02:00:00, a second that never comes"

# --- Autumn, 2026-10-25: 02:30:00 CEST and, an hour later, 02:30:00 CET -------
printf '02:30:00,ON1\n02:30:01,OFF1\n' >autumn.txt
real summer 1792888198 2 autumn.txt
real winter 1792891798 2 autumn.txt
{ head -n 2 summer.reports; head -n 2 winter.reports; } >real.txt
sim 1792888198 02:29:58 01:00:05 autumn.txt
[ "$(wc -l <sim.reports)" = 12 ] || fail "autumn: $(wc -l <sim.reports) reports, not 4 and the closer's 8"
head -n 4 sim.reports >sim.txt
printf '1792888200 01\n1792888201 00\n1792891800 01\n1792891801 00\n' >want.txt
diff want.txt real.txt >/dev/null || fail "autumn: brevant-run did not do as expected: $(cat real.txt)"
diff real.txt sim.txt || fail "autumn: the timeline differs from the run (above)"
echo PASS
