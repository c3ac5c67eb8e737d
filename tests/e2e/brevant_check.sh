#!/usr/bin/env bash
# brevant-check as a person uses it: the samples, a file with mistakes, a
# missing file, a wrong command line, the user's locale, other encodings.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
[ -x "$CHECK" ] || fail "no $CHECK"

# check FILE...: runs brevant-check, leaving stdout in out, the exit code in rc.
check() {
  rc=0
  "$CHECK" "$@" >out 2>err || rc=$?
}
# check_in LOCALE FILE: the same under the user's locale LOCALE.
check_in() {
  rc=0
  LC_ALL="$1" "$CHECK" "$2" >out 2>err || rc=$?
}
expect_out() { # expected stdout, as one string
  diff -u <(printf '%s\n' "$1") out >&2 || fail "$2: output differs"
}

# Every sample loads, with one step line per step.
step='^[0-9]+ [0-2][0-9]:[0-5][0-9]:[0-5][0-9](\.[0-9]{7})? [1-8] [1-4] [0-9]+ [0-9]+$'
for sample in "$SRC"/samples/*.txt; do
  name=$(basename "$sample")
  check "$sample"
  [ "$rc" = 0 ] || fail "$name: exit code $rc"
  [ "$(head -n1 out)" = Ready ] || fail "$name: first line is '$(head -n1 out)'"
  steps=$(grep -c . "$sample")
  [ "$(tail -n +2 out | wc -l)" = "$steps" ] || fail "$name: not $steps step lines"
  if tail -n +2 out | grep -Evq "$step"; then fail "$name: a line is not a step line"; fi
done

# The timer demo, step by step: the run-loop test relies on these.
check "$SRC/samples/timer-demo.txt"
expect_out "Ready
0 00:00:00 1 1 0 0
1 00:00:02 2 3 250 250
2 00:00:04 3 4 1500 0
3 00:00:07 4 1 0 0
4 00:00:10 1 2 0 0
5 00:00:12 5 4 500 0
6 00:00:14 2 2 0 0
7 00:00:17 6 3 100 400
8 00:00:19 4 2 0 0" "timer demo"

# A file with mistakes: the status line names the first time error, and
# every bad line is listed with its number, empty lines counted.
printf '%s\r\n' "18:30:00,ON1" "18:30:00,ON 1" "" "18:31, BL2, 500" "25:00:00,ON1" \
  "   " "ON1" "0:00:10,,, pu8,50" "18:40,PU3,100000" >bad.txt
check bad.txt
[ "$rc" = 1 ] || fail "bad file: exit code $rc"
expect_out "Time Error at 25:00:00,ON1
line 2: Parameter Error
line 4: Parameter Error
line 5: Time Error
line 6: Time Error
line 7: Time Error
line 9: Parameter Error" "bad file"

# Only parameter errors: the time of the first one, with its fraction.
printf '07:05:00.25,ON9\n08:00,OFF1\n09:00,BL1,100\n' >params.txt
check params.txt
[ "$rc" = 1 ] || fail "parameter errors: exit code $rc"
expect_out "Parameter Error at 07:05:00.2500000
line 1: Parameter Error
line 3: Parameter Error" "parameter errors"

# Nothing to open.
check "$WORK/no-such-file.txt"
[ "$rc" = 1 ] || fail "missing file: exit code $rc"
expect_out "Can't open file." "missing file"
check "$WORK"
[ "$rc" = 1 ] && [ "$(cat out)" = "Can't open file." ] || fail "a folder: rc $rc, '$(cat out)'"

# A wrong command line: exit code 2, nothing on stdout, what was wrong and
# the usage on stderr.
for case in "|FILE is required" "a.txt b.txt|not expected: b.txt"; do
  args=${case%|*} cause=${case#*|}
  # shellcheck disable=SC2086
  check $args
  [ "$rc" = 2 ] || fail "usage '$args': exit code $rc"
  [ ! -s out ] || fail "usage '$args': stdout is not empty"
  grep -q "^brevant-check: .*$cause" err || fail "usage '$args': the cause is not named: $(cat err)"
  grep -q "^usage: brevant-check .*FILE" err || fail "usage '$args': no usage on stderr"
done

# The user's locale decides the short date and the AM/PM designators.
printf '24.12.2007 18:00,ON1\n' >german.txt
check_in de_DE.UTF-8 german.txt
[ "$rc" = 0 ] && [ "$(sed -n 2p out)" = "0 18:00:00 1 1 0 0" ] || fail "de_DE date: rc $rc"
check_in en_US.UTF-8 german.txt
[ "$rc" = 1 ] || fail "en_US took a German date"
printf '12/24/2007 6:30 PM,ON1\n' >american.txt
check_in en_US.UTF-8 american.txt
[ "$rc" = 0 ] && [ "$(sed -n 2p out)" = "0 18:30:00 1 1 0 0" ] || fail "en_US date: rc $rc"

# UTF-16 LE with its mark and CR LF; a pipe read to its end.
printf '\xff\xfe1\x008\x00:\x000\x000\x00,\x00O\x00N\x003\x00\r\x00\n\x00' >utf16.txt
check utf16.txt
[ "$rc" = 0 ] && [ "$(sed -n 2p out)" = "0 18:00:00 3 1 0 0" ] || fail "UTF-16: rc $rc"
rc=0
printf '18:00,OFF2' | "$CHECK" /dev/stdin >out || rc=$?
[ "$rc" = 0 ] && [ "$(sed -n 2p out)" = "0 18:00:00 2 2 0 0" ] || fail "pipe: rc $rc"

echo "PASS"
