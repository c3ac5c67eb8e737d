#!/usr/bin/env bash
# brevant-run by timer across both changes of daylight saving in Berlin, on
# a clock faked by libfaketime three seconds before the change: every step
# fires in its second since the start, once, and the run ends by itself.
source "$(dirname "$0")/lib/common.bash"

RUN="$BIN/tools/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKETIME_LIB" ] || skip "no libfaketime (scripts/deps installs it)"

printf '0:00:00,ON1\n0:00:04,ON2\n0:00:05,ON3\n' >program.txt
export BREVANT_EMULATED_CARDS=0

# Name and start as Unix seconds: 01:59:57 CET in spring, 02:59:57 CEST in
# autumn (local 02:59:57 comes twice that night, so the start is given in
# seconds, not as a local time).
for night in spring:1774745997 autumn:1792889997; do
  name=${night%:*} start=${night#*:}
  export BREVANT_EMULATED_TRACE="$WORK/$name.trace"
  # Preloaded into the program itself, not through the faketime wrapper,
  # so the stop signals of the cleanup reach it.
  LD_PRELOAD=$FAKETIME_LIB FAKETIME_FMT=%s FAKETIME="@$start" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    TZ=Europe/Berlin start_bg "$RUN" --by-timer program.txt >"$name.out" 2>"$name.err"
  pid=$!
  wait_exit "$pid" 40
  [ "$EXIT_CODE" = 0 ] || fail "$name: the run did not end by itself (exit $EXIT_CODE): $(cat "$name.out")"
  [ "$(tail -n2 "$name.out")" = "Steps Done: 3
Ready" ] || fail "$name: last lines: $(cat "$name.out")"

  # Reports as "second digOuts", the seconds since the Unix epoch of the
  # faked clock: they carry no UTC offset.
  grep " OUT " "$name.trace" | while read -r us _ _ _ cmd outs _; do
    [ "$cmd" = 05 ] && echo "$((us / 1000000)) $((16#$outs))"
  done >"$name.reports"
  awk -v start="$start" -v name="$name" '
    function fail(msg) { print "FAIL: " name ": " msg > "/dev/stderr"; failed = 1; exit 1 }
    { s[NR] = $1; v[NR] = $2 }
    END {
      if (failed) exit 1
      # Start-up all off; ON1, ON2, ON3; eight clearing reports; the closing report.
      if (NR != 1 + 3 + 9) fail(NR " reports, not 13")
      if (s[1] - start > 2) fail("the clock was not faked: first report at " s[1] ", not about " start)
      run = s[2]
      split("1 3 7", want)
      split("0 4 5", off)
      for (i = 1; i <= 3; i++) {
        if (v[1 + i] != want[i]) fail("report " i + 1 " has outputs " v[1 + i] ", not " want[i])
        if (s[1 + i] - run != off[i]) fail("step " i " fired " s[1 + i] - run " s after the start, not " off[i])
      }
      if (s[5] - run != 6) fail("the clearing began " s[5] - run " s after the start, not 6")
      if (v[NR] != 0) fail("the outputs did not end off")
    }
  ' "$name.reports" || fail "$name: the trace, above"
done
echo "PASS"
