#!/usr/bin/env bash
# A blinking brevant-run stopped (SIGSTOP) for 250 ms and then 330 ms, each
# time waking in the middle of a phase: every later edge keeps to the
# blink's schedule (its first switch-on plus whole phases) and every report
# shows the phase the schedule has at its moment. A blink that restarted
# its rhythm on waking would put its later edges about 50 ms off; the bound
# on every edge (35 ms) leaves room for a busy machine, the one on their
# median (5 ms) catches a rhythm taken from a wake-up however the stop fell.
source "$(dirname "$0")/lib/common.bash"

RUN="$BIN/tools/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"

printf '0:00:00, BL1, 100, 100\n0:00:04, OFF2\n' >blink.txt
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/blink.trace"
start_bg "$RUN" --by-timer blink.txt >run.out 2>run.err
pid=$!

now_us() { date +%s%6N; }
sleep_until_us() {
  local left=$(($1 - $(now_us)))
  [ "$left" -gt 0 ] && sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
  return 0
}
# The first report with output 1 on: the blink's first edge.
# Output 1 is the low bit of the report's third byte (hex).
out1='(index("0123456789ABCDEF", substr($6, 2, 1)) - 1) % 2'
first_on() { awk '$3 == "OUT" && $5 == "05" && '"$out1"' { print $1; exit }' blink.trace 2>/dev/null || true; }
t0=""
for _ in $(seq 200); do t0=$(first_on); [ -n "$t0" ] && break; sleep 0.01; done
[ -n "$t0" ] || fail "the blink never switched output 1 on: $(cat run.err)"

# Each stop ends 50 ms into a phase, the farthest from either edge.
stop_for() {  # from_ms length_ms
  sleep_until_us $((t0 + $1 * 1000))
  kill -STOP "$pid"
  sleep_until_us $((t0 + ($1 + $2) * 1000))
  kill -CONT "$pid"
  echo "$(now_us)" >>resumed.txt
}
stop_for 800 250
stop_for 2020 330
wait_exit "$pid" 20
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE: $(cat run.err)"

# Output 1's reports as "micros state", up to the closing reports.
awk '$3 == "OUT" && $5 == "05" { print $1, '"$out1"' }' blink.trace >reports.txt
awk -v t0="$t0" -v tol=35000 '
  function fail(msg) { print "FAIL: " msg > "/dev/stderr"; failed = 1; exit 1 }
  FNR == NR { resumed[++r] = $1; next }
  {
    t = $1; d = t - t0
    if (d < 0 || d > 4000000) next  # before the blink, or the run ending
    # The schedule: on in [t0 + 200k, t0 + 200k + 100 ms), off in the rest.
    into = d % 100000; scheduled = (int(d / 100000) % 2 == 0) ? 1 : 0
    nearEdge = into < tol || into > 100000 - tol
    if (!nearEdge && $2 != scheduled)
      fail(sprintf("at +%.1f ms output 1 is %d, the schedule says %d", d / 1000, $2, scheduled))
    if (!(FNR > 1 && $2 == last)) {
      catchUp = 0
      for (i = 1; i <= r; ++i) if (t >= resumed[i] - tol && t < resumed[i] + tol) catchUp = 1
      if (!catchUp) {
        if (!nearEdge) fail(sprintf("edge at +%.1f ms, %.1f ms off its schedule", d / 1000, (into > 50000 ? into - 100000 : into) / 1000))
        if (t > resumed[r] + tol) off[++later] = (into > 50000 ? 100000 - into : into)
      }
    }
    last = $2
  }
  END {
    if (failed) exit 1
    if (later < 10) fail("only " later + 0 " edges after the second stop")
    # Their median: a blink that took its rhythm from a wake-up is off by
    # the place of that wake-up in its phase, here about 50 ms, in every edge.
    for (i = 2; i <= later; ++i) for (j = i; j > 1 && off[j - 1] > off[j]; --j) { x = off[j]; off[j] = off[j - 1]; off[j - 1] = x }
    median = off[int((later + 1) / 2)]
    if (median > 5000) fail(sprintf("the edges after the second stop are a median %.1f ms off their schedule", median / 1000))
  }
' resumed.txt reports.txt || { cat reports.txt >&2; fail "the blink lost its schedule, above"; }
echo "PASS"
