#!/usr/bin/env bash
# brevant-check --timeline at its limits: thirty days of eight blinks drawn
# under a 1 GB address-space limit (a picture, never an abort), and a status
# line with a NUL and an escape sequence in it shown whole and escaped.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
[ -x "$CHECK" ] || fail "no $CHECK"
export TZ=UTC

# --- Memory ----------------------------------------------------------------------
for n in 1 2 3 4 5 6 7 8; do echo "00:00:00, BL$n, 100, 100"; done >blinks.txt
code=0
( ulimit -v $((1024 * 1024)); exec "$CHECK" --timeline --by-clock --for 30d --svg month.svg blinks.txt ) \
  >/dev/null 2>month.err || code=$?
[ "$code" = 0 ] || fail "30 days under 1 GB: exit $code: $(tail -c 400 month.err)"
grep -q '</svg>' month.svg || fail "30 days: no whole picture"
[ "$(stat -c %s month.svg)" -lt $((4 * 1024 * 1024)) ] || fail "30 days: a picture of $(stat -c %s month.svg) bytes"
grep -q '>period 200 ms</text>' month.svg || fail "30 days: the blinks are not drawn as bands"

# --- The status line ---------------------------------------------------------------
printf '0:00:00, ON1\n25:00:00,ON1\0\033[31mred\n' >bad.txt
code=0
"$CHECK" --timeline bad.txt >out.txt 2>err.txt || code=$?
[ "$code" = 1 ] || fail "a bad file: exit $code"
[ "$(head -n1 err.txt)" = 'Time Error at 25:00:00,ON1\000\033[31mred' ] ||
  fail "the status line: $(head -n1 err.txt | od -c | head -n 3)"
grep -q $'\033' err.txt && fail "an escape byte reached stderr raw"
echo PASS
