#!/usr/bin/env bash
# brevant-run.exe under Wine against the Linux brevant-run, both on the
# emulated board: the exit codes, the timer demo with the same reports at the
# same times, a second copy refused by the named mutex, Ctrl+C, a non-ASCII
# name, and the input log file written whole, in CR LF lines.
source "$(dirname "$0")/lib/wine.bash"

LRUN="$LINUX_TOOLS/brevant-run"
WRUN="$WIN_TOOLS/brevant-run.exe"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 BREVANT_EMULATED_CARDS=0

# Wine's own start-up is slow on a busy machine: these waits are generous.
wait_line() { # FILE LINE: until FILE holds LINE, or 60 s
  for _ in $(seq 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$1 never said $2: $(cat "$1")"
}
same_text() { # LINUX WINDOWS NAME: the same lines, Windows' in CR LF
  expect_crlf "$2" "$3"
  tr -d '\r' <"$2" | cmp -s - "$1" || { diff -u "$1" <(tr -d '\r' <"$2") >&2 || true; fail "$3: the text differs"; }
}
# The reports of code 5 from trace $1, second by second from the first
# step's: "second reports last-outputs". Reports of one instant may come in
# either order, so only their number and the second's last state count.
seconds() {
  awk '$3 == "OUT" && $5 == "05" {
         n++; if (n == 1) next  # the start-up report
         s = int($1 / 1000000); if (n == 2) s0 = s
         r = s - s0; c[r]++; last[r] = $6; if (r > m) m = r
       }
       END { for (i = 0; i <= m; i++) print i, c[i] + 0, last[i] }' "$1"
}
# The second, counted from the first step's, of each step's report in trace
# $2, for the steps that brevant-check listed in $1: the first report in the
# step's second that leaves its output as the step does.
step_seconds() {
  awk 'function hex(x) { return index("0123456789ABCDEF", substr(x, 1, 1)) * 16 + index("0123456789ABCDEF", substr(x, 2, 1)) - 17 }
       FNR == NR { if (FNR > 1) { split($2, h, ":"); off[++k] = h[1] * 3600 + h[2] * 60 + int(h[3])
                                  bit[k] = 2 ^ ($3 - 1); on[k] = ($4 != 2) }
                   next }
       $3 == "OUT" && $5 == "05" { if (++n > 1) { t[++m] = int($1 / 1000000); v[m] = hex(toupper($6)) } }
       END {
         for (s = 1; s <= k; s++) {
           want = t[1] + off[s]; found = -1
           for (j = 1; j <= m; j++) {
             if (t[j] < want || (j in used)) continue
             if (t[j] > want) break
             if ((int(v[j] / bit[s]) % 2) == on[s]) { found = t[j] - t[1]; used[j] = 1; break }
           }
           print s, off[s], found
         }
       }' "$1" "$2"
}
outs() { awk '$3 == "OUT" && $5 == "05" { print $6 }' "$1" | tr '\n' ' '; }
code() { local c=0; "$@" >out.txt 2>err.txt || c=$?; echo "$c"; }

# --- The command line, a missing file, no board ------------------------------------
printf '0:00:00, ON1\n' >one.txt
for args in "" "--by-timer" "--by-day one.txt" "--by-timer one.txt extra" "--by-timer missing.txt"; do
  # shellcheck disable=SC2086
  l=$(code "$LRUN" $args); cp err.txt l.err
  # shellcheck disable=SC2086
  w=$(code "$WINE" "$WRUN" $args); cp err.txt w.err
  [ "$l" = "$w" ] || fail "'$args': exit code $w on Windows, $l on Linux"
  same_text l.err w.err "'$args' (stderr)"
done
l=$(BREVANT_EMULATED_CARDS="" code "$LRUN" --by-timer one.txt); cp err.txt l.err
w=$(BREVANT_EMULATED_CARDS="" code "$WINE" "$WRUN" --by-timer one.txt); cp err.txt w.err
[ "$l" = 3 ] && [ "$w" = 3 ] || fail "no board: exit code $w on Windows, $l on Linux"
same_text l.err w.err "no board"

# --- The timer demo, both at once; a second copy meanwhile -------------------------
demo="$SRC/samples/timer-demo.txt"
printf '100\r\n%s\r\n' "$(winpath "$WORK/logs")" >lorimet.ini
mkdir logs
BREVANT_EMULATED_TRACE="$WORK/w.trace" start_bg "$WINE" "$WRUN" --by-timer "$demo" >w.out 2>w.err
wpid=$!
BREVANT_EMULATED_TRACE="$WORK/l.trace" start_bg "$LRUN" --by-timer "$demo" >l.out 2>l.err
lpid=$!
wait_line w.out "Running by Timer"
wait_line l.out "Running by Timer"
l=$(code "$LRUN" --by-timer one.txt); cp err.txt l2.err
w=$(code "$WINE" "$WRUN" --by-timer one.txt); cp err.txt w2.err
[ "$l" = 4 ] && [ "$w" = 4 ] || fail "second copy: exit code $w on Windows, $l on Linux"
same_text l2.err w2.err "second copy"

# Other programs read the input log file while it is rewritten: each read
# finds a whole reading of nine CR LF lines, or (Windows) no file for a moment.
log="$WORK/logs/CARD0-INS.txt"
reads=0
while kill -0 "$wpid" 2>/dev/null; do
  if text=$(cat "$log" 2>/dev/null) && [ -n "$text" ]; then
    reads=$((reads + 1))
    [[ $text =~ ^([0-9]+$'\r\n'){8}[0-9]+$'\r'$ ]] || fail "the log file was read as: $(printf '%q' "$text")"
  fi
  sleep 0.05
done
[ "$reads" -gt 10 ] || fail "the log file was read only $reads times"
[ "$(ls logs)" = CARD0-INS.txt ] || fail "the log folder holds: $(ls logs)"
wait_exit "$wpid" 30
[ "$EXIT_CODE" = 0 ] || fail "timer demo on Windows: exit code $EXIT_CODE: $(cat w.err)"
wait_exit "$lpid" 30
[ "$EXIT_CODE" = 0 ] || fail "timer demo on Linux: exit code $EXIT_CODE: $(cat l.err)"
same_text l.out w.out "timer demo (stdout)"

# Each step's report in its second, on both.
"$WINE" "$WIN_TOOLS/brevant-check.exe" "$demo" | tr -d '\r' >demo.steps
step_seconds demo.steps l.trace >l.steps
step_seconds demo.steps w.trace >w.steps
awk '$2 != $3 { exit 1 }' l.steps || fail "timer demo on Linux: steps out of their second: $(cat l.steps)"
cmp -s l.steps w.steps || { diff -u l.steps w.steps >&2 || true; fail "timer demo: steps in other seconds on Windows"; }
# The same reports but for the edges that race: a blink edge due in the very
# moment a step cuts the blink off may come just before or just after it, and
# one due as the run ends may come between the closer's reports, on either
# system: two reports more or less.
lw=$(outs w.trace | wc -w) ll=$(outs l.trace | wc -w)
[ $((lw - ll)) -le 2 ] && [ $((ll - lw)) -le 2 ] ||
  fail "timer demo: $lw reports on Windows, $ll on Linux"
# The end: a blink still under way may switch its output once more until
# the closer reaches it, on either system; then every output is off, and the
# closing report (all off) is the last on both.
for side in l w; do
  [ "$(outs $side.trace | tr ' ' '\n' | grep . | tail -n 2 | tr '\n' ' ')" = "00 00 " ] ||
    fail "timer demo ($side): the run did not end with every output off: $(outs $side.trace)"
done
# Every report in the same second as on Linux, unless a blink's phases,
# each timed from the end of the last, drifted across a second's edge.
seconds l.trace >l.seconds
seconds w.trace >w.seconds
if cmp -s l.seconds w.seconds; then
  echo "timer demo: $(awk '{ n += $2 } END { print n }' w.seconds) reports in $(wc -l <w.seconds) seconds alike"
else
  echo "note: blink phases crossed a second's edge at another report on Windows:"
  diff l.seconds w.seconds || true
fi

# --- Ctrl+C: Wine hands SIGINT to the console handler as CTRL_C_EVENT ---------------
printf '0:00:00, ON5\n0:01:00, OFF5\n' >long.txt
for os in l w; do
  if [ $os = l ]; then run=("$LRUN"); else run=("$WINE" "$WRUN"); fi
  BREVANT_EMULATED_TRACE="$WORK/$os.int.trace" start_bg "${run[@]}" --by-timer long.txt >$os.int.out 2>&1
  pid=$!
  wait_line $os.int.out "Steps Done: 1"
  kill -INT "$pid"
  wait_exit "$pid" 30
  echo "$EXIT_CODE" >$os.int.code
done
[ "$(cat w.int.code)" = "$(cat l.int.code)" ] || fail "Ctrl+C: exit code $(cat w.int.code) on Windows, $(cat l.int.code) on Linux"
same_text l.int.out w.int.out "Ctrl+C (stdout)"
[ "$(outs w.int.trace)" = "$(outs l.int.trace)" ] || fail "Ctrl+C: reports $(outs w.int.trace), not $(outs l.int.trace)"
# Start-up, ON5, the eight clearing reports in output order, the closing one.
[ "$(outs w.int.trace)" = "00 10 10 10 10 10 00 00 00 00 00 " ] || fail "Ctrl+C: reports $(outs w.int.trace)"

# --- A name beyond the ANSI code page ----------------------------------------------
name="Zeitplan äöü ☀ 時間.txt"
cp one.txt "$name"
w=$(code "$WINE" "$WRUN" --by-timer "$name")
[ "$w" = 0 ] || fail "a non-ASCII name: exit code $w: $(cat err.txt)"
[ "$(tr -d '\r' <out.txt | tail -n2)" = "Steps Done: 1
Ready" ] || fail "a non-ASCII name: $(cat out.txt)"

echo "PASS"
