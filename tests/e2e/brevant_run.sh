#!/usr/bin/env bash
# brevant-run against the emulated board: a run by timer read back from the
# trace (each step in its second, the blink and pulse timelines, the eight
# clearing reports), runs stopped by each stopping signal, and the exit codes.
source "$(dirname "$0")/lib/common.bash"

RUN="$BIN/tools/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"

# The demo sample when there is one; else a file of the same kind.
program="$SRC/samples/timer-demo.txt"
if [ ! -f "$program" ]; then
  program="$WORK/demo.txt"
  cat >"$program" <<'EOF'
0:00:00, ON1
0:00:01, BL2, 300, 200
0:00:02, PU3, 400
0:00:04, OFF1
0:00:05, ON4
0:00:06, OFF2
EOF
fi

# --- Usage, load failure, no board ---------------------------------------------
code() { local c=0; "$@" >out.txt 2>err.txt || c=$?; echo "$c"; }
export BREVANT_EMULATED_CARDS=0
[ "$(code "$RUN")" = 2 ] || fail "no arguments: exit code is not 2"
grep -q "usage" err.txt || fail "no arguments: no usage on stderr"
[ "$(code "$RUN" --by-timer)" = 2 ] || fail "no file: exit code is not 2"
[ "$(code "$RUN" --by-day "$program")" = 2 ] || fail "unknown mode: exit code is not 2"
[ "$(code "$RUN" --by-timer "$program" extra)" = 2 ] || fail "extra argument: exit code is not 2"
[ "$(code "$RUN" --by-timer "$WORK/missing.txt")" = 1 ] || fail "missing file: exit code is not 1"
grep -qx "Can't open file." err.txt || fail "missing file: status text not printed: $(cat err.txt)"
[ "$(BREVANT_EMULATED_CARDS="" code "$RUN" --by-timer "$program")" = 3 ] || fail "no board: exit code is not 3"
grep -qx "Unable to locate a K8055 card on your system!" err.txt || fail "no board: message: $(cat err.txt)"
[ "$(BREVANT_EMULATED_CARDS="0:busy" code "$RUN" --by-timer "$program")" = 3 ] || fail "busy board: exit code is not 3"
grep -q "emulated:0 .*held open by another program" err.txt || fail "busy board: no reason: $(cat err.txt)"
! grep -q "udev" err.txt || fail "busy board: the udev hint for a board another program holds"

# --- A run by clock, a second copy, and a stop by signal ---------------------------
export BREVANT_EMULATED_TRACE="$WORK/clock.trace"
start_bg "$RUN" --by-clock "$program" >clock.out 2>clock.err
clock_pid=$!
for _ in $(seq 100); do grep -q "Running by Clock" clock.out 2>/dev/null && break; sleep 0.05; done
grep -q "Running by Clock" clock.out || fail "by clock: never said Running by Clock"
[ "$(code "$RUN" --by-timer "$program")" = 4 ] || fail "second copy: exit code is not 4"
grep -qx "You can only run one instance of this program at a time!" err.txt ||
  fail "second copy: message: $(cat err.txt)"
kill -INT "$clock_pid"
wait_exit "$clock_pid" 10
[ "$EXIT_CODE" = 0 ] || fail "by clock stopped by SIGINT: exit code $EXIT_CODE"
[ "$(tail -n2 clock.out)" = "Stopping...
Ready" ] || fail "by clock: last lines are not Stopping... and Ready: $(cat clock.out)"
outs() { grep " OUT " "$1" | cut -d' ' -f5-6; }
[ "$(outs clock.trace | tail -n9 | tr '\n' ' ')" = "05 00 05 00 05 00 05 00 05 00 05 00 05 00 05 00 05 00 " ] ||
  fail "by clock: the run did not end with eight clearing reports and the closing report"

# A run by timer cut short says so in its exit code, 128 + the signal; a
# closing terminal (HUP) or QUIT stops it like TERM, every output off.
printf '0:00:00, ON5\n0:01:00, OFF5\n' >long.txt
for sig in TERM:143 HUP:129 QUIT:131; do
  name=${sig%:*} want=${sig#*:}
  export BREVANT_EMULATED_TRACE="$WORK/$name.trace"
  start_bg "$RUN" --by-timer long.txt >"$name.out" 2>"$name.err"
  pid=$!
  for _ in $(seq 100); do grep -q "Steps Done: 1" "$name.out" 2>/dev/null && break; sleep 0.05; done
  grep -q "Steps Done: 1" "$name.out" || fail "by timer, SIG$name: the first step did not fire"
  kill -"$name" "$pid"
  wait_exit "$pid" 10
  [ "$EXIT_CODE" = "$want" ] || fail "by timer stopped by SIG$name: exit code $EXIT_CODE, not $want"
  [ "$(tail -n2 "$name.out")" = "Stopping...
Ready" ] || fail "by timer stopped by SIG$name: last lines: $(cat "$name.out")"
  [ "$(outs "$name.trace" | tail -n10 | head -n1)" = "05 10" ] ||
    fail "by timer stopped by SIG$name: output 5 was not on before the end"
  [ "$(outs "$name.trace" | tail -n1)" = "05 00" ] || fail "by timer stopped by SIG$name: the outputs did not end off"
done

# --- The run by timer --------------------------------------------------------------
export BREVANT_EMULATED_TRACE="$WORK/timer.trace"
status=$(code "$RUN" --by-timer "$program")
cp out.txt timer.out
[ "$status" = 0 ] || fail "by timer: exit code $status, stderr: $(cat err.txt)"

# Steps as "offset output kind t1 t2", in file order.
steps() {
  local line t action re_t='^[[:space:]]*([0-9]{1,2}):([0-9]{2})(:([0-9]{2}))?[[:space:]]*$'
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -z "$line" ] && continue
    t=${line%%,*}
    action=$(echo "${line#*,}" | tr -d ' \t' | sed 's/^,*//' | tr '[:lower:]' '[:upper:]')
    [[ $t =~ $re_t ]] || fail "the checks cannot read the time of: $line"
    local off=$((10#${BASH_REMATCH[1]} * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[4]:-0}))
    if [[ $action =~ ^ON([1-8])$ ]]; then echo "$off ${BASH_REMATCH[1]} ON 0 0"
    elif [[ $action =~ ^OFF([1-8])$ ]]; then echo "$off ${BASH_REMATCH[1]} OFF 0 0"
    elif [[ $action =~ ^BL([1-8]),([0-9]+),([0-9]+)$ ]]; then
      echo "$off ${BASH_REMATCH[1]} BL $((10#${BASH_REMATCH[2]})) $((10#${BASH_REMATCH[3]}))"
    elif [[ $action =~ ^PU([1-8]),([0-9]+)$ ]]; then echo "$off ${BASH_REMATCH[1]} PU $((10#${BASH_REMATCH[2]})) 0"
    else fail "the checks cannot read the action of: $line"; fi
  done <"$program"
}
steps >steps.txt
nsteps=$(wc -l <steps.txt)

# stdout: the load, the run, every new count up to all steps, Ready.
[ "$(head -n3 timer.out)" = "Steps Done: 0
Ready
Running by Timer" ] || fail "by timer: first lines: $(head -n3 timer.out)"
[ "$(tail -n2 timer.out)" = "Steps Done: $nsteps
Ready" ] || fail "by timer: last lines: $(tail -n2 timer.out)"

# Reports as "micros digOuts" in decimal.
grep " OUT " timer.trace | while read -r us _ _ _ cmd outs _; do
  [ "$cmd" = 05 ] && echo "$us $((16#$outs))"
done >reports.txt

awk -v nsteps="$nsteps" '
  function fail(msg) { print "FAIL: " msg > "/dev/stderr"; failed = 1; exit 1 }
  function bit(v, n) { return int(v / 2 ^ (n - 1)) % 2 }
  FNR == NR { off[++k] = $1; out[k] = $2; kind[k] = $3; t1[k] = $4; t2[k] = $5; next }
  { t[++m] = $1; v[m] = $2 }
  END {
    if (failed) exit 1
    # Start-up: one all-off report of code 5; the end: eight clearing
    # reports in output order, then the closing report.
    if (m < 1 + 9) fail("too few reports: " m)
    last = m - 9
    for (i = 1; i <= 8; i++) {
      j = last + i
      for (b = 1; b <= i; b++) if (bit(v[j], b)) fail("clearing report " i " leaves output " b " on")
    }
    if (v[m] != 0) fail("the closing report is not all off")

    # The run starts in the second of the first step to fire.
    first = 1
    for (s = 1; s <= nsteps; s++) if (off[s] < off[first]) first = s
    start = int(t[2] / 1000000) - off[first]

    # The report of a step is the one in its second that changes nothing but its
    # output, to its state; steps of one second come in file order.
    maxoff = 0
    for (s = 1; s <= nsteps; s++) {
      if (off[s] > maxoff) maxoff = off[s]
      want = (kind[s] == "OFF") ? 0 : 1
      lo = (start + off[s]) * 1000000
      at[s] = 0
      j0 = 2
      if (off[s] in taken) j0 = taken[off[s]] + 1
      for (j = j0; j <= last && t[j] < lo + 1000000; j++) {
        if (t[j] < lo || claimed[j]) continue
        mask = 2 ^ (out[s] - 1)
        after = v[j - 1] - bit(v[j - 1], out[s]) * mask + want * mask
        if (v[j] == after) { at[s] = j; claimed[j] = 1; taken[off[s]] = j; break }
      }
      if (!at[s]) fail("step " s " (" kind[s] out[s] " at +" off[s] " s) has no report in its second")
    }
    # A run by timer ends at the top of the tick after its last firing.
    endsec = int(t[last + 1] / 1000000) - start
    if (endsec != maxoff + 1) fail("the clearing began " endsec " s after the start, not " maxoff + 1)

    # Blink and pulse: the transitions of their output until the next step on it.
    for (s = 1; s <= nsteps; s++) {
      if (kind[s] != "BL" && kind[s] != "PU") continue
      stop = last + 1
      for (r = 1; r <= nsteps; r++)
        if (r != s && out[r] == out[s] && at[r] > at[s] && at[r] < stop) stop = at[r]
      n = 0; state = 1; since = t[at[s]]
      for (j = at[s] + 1; j < stop; j++) {
        b = bit(v[j], out[s])
        if (b == state) continue
        if (kind[s] == "PU" && n > 0) fail("pulse of step " s " switched its output on again")
        # Each edge against its schedule: the moment of the step plus whole on and
        # off times (a late edge is not passed on to the next). Pool timers
        # run late now and then on a busy machine, never early.
        period = t1[s] + t2[s]
        if (kind[s] == "PU") { late = (t[j] - t[at[s]]) / 1000 - t1[s]; period = t1[s] } else {
          late = ((t[j] - t[at[s]]) / 1000 - (state ? t1[s] : 0)) % period
          if (late < 0) late += period
          if (late > period - 10) late -= period
        }
        if (late < -10 || late > period * 0.25 + 60)
          fail("step " s " " kind[s] ": an edge " late " ms off its schedule")
        n++; state = b; since = t[j]
      }
      span = (t[stop] - t[at[s]]) / 1000
      if (kind[s] == "PU" && span > t1[s] + 250 && n != 1) fail("pulse of step " s " did not end")
      if (kind[s] == "BL" && span > t1[s] + t2[s] + 250 && n < 2) fail("blink of step " s " did not blink")
      printf "step %d %s%d: %d transitions over %d ms\n", s, kind[s], out[s], n, span
    }
  }
' steps.txt reports.txt || fail "the trace of the run by timer, above"
echo "PASS"
