#!/usr/bin/env bash
# The timeline against the real thing: the reports that brevant-check
# --timeline prints equal, edge for edge, what the emulated board received
# from brevant-run playing the same file: the same bytes in the same order,
# each within a timing error of its time in the run. By timer always; by
# clock under a faked wall clock when libfaketime is installed.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
RUN="$TOOLS/brevant-run"
[ -x "$CHECK" ] && [ -x "$RUN" ] || fail "no $CHECK or $RUN"
export TZ=UTC BREVANT_EMULATED_CARDS=0
# A blink's phases add their delivery delays (about 1 ms a phase here); the
# files keep every edge at least 50 ms from any other.
TOLERANCE_US=50000

# The real run's OUT lines of the run itself: not the three start-up
# reports, not the closing report.
run_reports() { grep ' OUT ' "$1" | sed '1,3d;$d' | cut -d' ' -f1,4-; }
sim_reports() { grep ' OUT ' "$1" | cut -d' ' -f1,4-; }

# compare SIM REAL ORIGIN_SIM ORIGIN_REAL: same bytes in order, times within
# the tolerance relative to the origins; prints the largest error.
compare() {
  paste -d'|' "$1" "$2" | awk -F'|' -v os="$3" -v orr="$4" -v tol="$TOLERANCE_US" '
    { split($1, s, " "); split($2, r, " ")
      bs = substr($1, index($1, " ") + 1); br = substr($2, index($2, " ") + 1)
      if (bs != br) { printf "report %d: simulated %s, board %s\n", NR, bs, br; bad = 1; exit }
      e = (r[1] - orr) - (s[1] - os); if (e < 0) e = -e
      if (e > worst) worst = e
      if (e > tol) { printf "report %d (%s): %d us off\n", NR, bs, e; bad = 1; exit } }
    END { if (!bad) printf "largest error %d us\n", worst; exit bad }'
}

# --- By timer ------------------------------------------------------------------
cat >timer.txt <<'SEQ'
0:00:00, ON1
0:00:01, BL2, 350, 350
0:00:02, PU3, 600
0:00:03, ON4

0:00:04, OFF2
0:00:05, OFF1
0:00:06, OFF4
SEQ
BREVANT_EMULATED_TRACE="$WORK/timer.trace" "$RUN" --by-timer timer.txt >run.out 2>run.err ||
  fail "brevant-run --by-timer: $(cat run.err)"
run_reports timer.trace >real.txt
first=$(head -n1 real.txt | cut -d' ' -f1)
# The run started part-way into a second; so does the simulated one.
frac=$(printf '%06d' $((first % 1000000)))
"$CHECK" --timeline --by-timer --from "00:00:00.$frac" timer.txt >sim.trace 2>sim.err ||
  fail "brevant-check --timeline: $(cat sim.err)"
sim_reports sim.trace >sim.txt
[ "$(wc -l <sim.txt)" = "$(wc -l <real.txt)" ] ||
  fail "by timer: $(wc -l <sim.txt) simulated reports, the board received $(wc -l <real.txt)"
[ "$(wc -l <sim.txt)" -gt 20 ] || fail "by timer: only $(wc -l <sim.txt) reports"
result=$(compare sim.txt real.txt "$(head -n1 sim.txt | cut -d' ' -f1)" "$first") || fail "by timer: $result"
echo "by timer: $(wc -l <sim.txt) reports; $result"
grep -q ' STEP 4 6 OFF 2$' sim.trace || fail "by timer: no step line for file line 6"
[ "$(tail -n1 sim.trace | cut -d' ' -f3-)" = "END ENDED" ] || fail "by timer: does not end by itself"

# The picture of the same run, and the usage errors.
"$CHECK" --timeline --svg run.svg timer.txt >/dev/null || fail "--svg: $(cat sim.err)"
grep -q '<title>line 6 at 00:00:04: OFF 2</title>' run.svg || fail "--svg: no step with its line"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -o run.png run.svg || fail "--svg: the picture does not render"
fi
for bad in "--timeline" "--timeline --for 0s timer.txt" "--timeline --from 25:00 timer.txt" \
  "--timeline --by-clock --by-timer timer.txt" "--timeline --svg"; do
  c=0; "$CHECK" $bad >/dev/null 2>err.txt || c=$?
  [ "$c" = 2 ] && grep -q usage err.txt || fail "brevant-check $bad: exit code $c, not 2 with the usage"
done

# --- By clock, under a faked wall clock ------------------------------------------
FAKE=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKE" ] || skip "by timer passed; no libfaketime for the run by clock"
cat >clock.txt <<'SEQ'
18:29:52, ON1
18:29:54, BL2, 350, 350
18:29:55, PU3, 600
18:29:56, ON4
18:29:57, OFF2
18:30:01, OFF1
18:29:59, OFF4
SEQ
BREVANT_EMULATED_TRACE="$WORK/clock.trace" LD_PRELOAD="$FAKE" FAKETIME="@2026-12-20 18:29:40" \
  FAKETIME_DONT_FAKE_MONOTONIC=1 start_bg "$RUN" --by-clock clock.txt >clock.out 2>clock.err
pid=$!
for _ in $(seq 1200); do grep -q "Steps Done: 7" clock.out 2>/dev/null && break; sleep 0.05; done
grep -q "Steps Done: 7" clock.out || fail "by clock: the steps did not all fire: $(cat clock.out clock.err)"
kill -INT "$pid"
wait_exit "$pid" 10
[ "$EXIT_CODE" = 0 ] || fail "by clock: brevant-run ended with $EXIT_CODE"
# What the run did before its stop; the closer's eight reports come after.
run_reports clock.trace | head -n -8 >real.txt
"$CHECK" --timeline --by-clock --from 18:29:50 --for 30s clock.txt >sim.trace 2>sim.err ||
  fail "brevant-check --timeline --by-clock: $(cat sim.err)"
sim_reports sim.trace | head -n -8 >sim.txt
[ "$(wc -l <sim.txt)" = "$(wc -l <real.txt)" ] ||
  fail "by clock: $(wc -l <sim.txt) simulated reports, the board received $(wc -l <real.txt)"
# The same time of day on the faked date and on the virtual one.
day=86400000000
result=$(compare sim.txt real.txt $(( $(head -n1 sim.txt | cut -d' ' -f1) / day * day )) \
  $(( $(head -n1 real.txt | cut -d' ' -f1) / day * day ))) || fail "by clock: $result"
echo "by clock: $(wc -l <sim.txt) reports; $result"
