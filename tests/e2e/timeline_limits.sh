#!/usr/bin/env bash
# brevant-check --timeline at its limits: a day of eight blinks drawn under
# a 120 MB address-space limit, some 60 MB above what the program takes
# without a picture (a picture, never an abort: the picture kept every edge
# before, 55 MB a day, and a month under 1 GB went the same way), and a status
# line with a NUL and an escape sequence in it shown whole and escaped.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
[ -x "$CHECK" ] || fail "no $CHECK"
export TZ=UTC
# glibc gives each thread an arena that reserves 64 MB; under an address-space
# limit they cannot be made and every allocation becomes an mmap of its own,
# thirty times slower. One arena measures the program, not the allocator.
export MALLOC_ARENA_MAX=1

# --- Memory ----------------------------------------------------------------------
for n in 1 2 3 4 5 6 7 8; do echo "00:00:00, BL$n, 100, 100"; done >blinks.txt
code=0
( ulimit -v $((120 * 1024)); exec "$CHECK" --timeline --by-clock --for 1d --svg day.svg blinks.txt ) \
  >/dev/null 2>day.err || code=$?
[ "$code" = 0 ] || fail "a day under 120 MB: exit $code: $(tail -c 400 day.err)"
grep -q '</svg>' day.svg || fail "a day: no whole picture"
[ "$(stat -c %s day.svg)" -lt $((4 * 1024 * 1024)) ] || fail "a day: a picture of $(stat -c %s day.svg) bytes"
grep -q '>period 200 ms</text>' day.svg || fail "a day: the blinks are not drawn as bands"

# --- The status line ---------------------------------------------------------------
printf '0:00:00, ON1\n25:00:00,ON1\0\033[31mred\n' >bad.txt
code=0
"$CHECK" --timeline bad.txt >out.txt 2>err.txt || code=$?
[ "$code" = 1 ] || fail "a bad file: exit $code"
[ "$(head -n1 err.txt)" = 'Time Error at 25:00:00,ON1\000\033[31mred' ] ||
  fail "the status line: $(head -n1 err.txt | od -c | head -n 3)"
grep -q $'\033' err.txt && fail "an escape byte reached stderr raw"
echo PASS
