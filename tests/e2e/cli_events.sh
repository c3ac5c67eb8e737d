#!/usr/bin/env bash
# brevant-run --events: one line per fired step, as it fires, beside the
# status lines; each checked against the report the board received.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

# Two steps in one second, a blank line counted in the line numbers.
cat >program.txt <<'SEQ'
0:00:00, ON1
0:00:00, BL2, 300, 200
0:00:01, PU3, 400

0:00:02, OFF1
0:00:02, ON4
SEQ
rc=0
"$RUN" --events --by-timer program.txt >out 2>err || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc: $(cat err)"

time_re='^[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3} '
grep -E "$time_re" out >events || fail "no event lines: $(cat out)"
# The status lines are those of a run without --events.
grep -Ev "$time_re" out >status
[ "$(head -n3 status)" = "Steps Done: 0
Ready
Running by Timer" ] || fail "first status lines: $(head -n3 status)"
[ "$(tail -n2 status)" = "Steps Done: 5
Ready" ] || fail "last status lines: $(tail -n2 status)"

[ "$(cut -d' ' -f2- events)" = "STEP 0 1 ON 1
STEP 1 2 BL 2 300 200
STEP 2 3 PU 3 400
STEP 3 5 OFF 1
STEP 4 6 ON 4" ] || fail "the events are not the steps in order: $(cat events)"

# Each event: milliseconds since the epoch, the output, whether it goes on.
while read -r stamp _ _ _ action output _; do
  ms=$(date -d "${stamp/T/ }" +%s%3N) || fail "date cannot read $stamp"
  on=1; [ "$action" = OFF ] && on=0
  echo "$ms $output $on"
done <events >wanted
# The first report after each event, in its second, sets its output as the step does.
grep " 0 OUT 00 05 " trace | while read -r us _ _ _ _ outs _; do echo "$us $((16#$outs))"; done >reports
awk '
  function bit(v, n) { return int(v / 2 ^ (n - 1)) % 2 }
  FNR == NR { t[++m] = $1; v[m] = $2; next }
  {
    ms = $1; out = $2; on = $3; found = 0
    if (ms < last) { print "event " FNR " is earlier than the one before it"; exit 1 }
    last = ms
    for (j = 1; j <= m; j++) {
      if (t[j] < ms * 1000) continue
      if (int(t[j] / 1000000) != int(ms / 1000)) break
      if (bit(v[j], out) == on) { found = 1; break }
    }
    if (!found) { print "event " FNR " (output " out ") has no report in its second"; exit 1 }
  }
' reports wanted || fail "events against the trace, above"
echo "PASS"
