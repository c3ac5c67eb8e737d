#!/usr/bin/env bash
# A file named "-" under Wine: brevant-check.exe reads standard input byte
# for byte, as the Linux one does (a text-mode read would end at a Ctrl+Z and
# drop the CRs); brevant-run.exe refuses it and says to name the file.
source "$(dirname "$0")/lib/wine.bash"

export LANG=C LC_ALL=C BREVANT_EMULATED_CARDS=0

# A Ctrl+Z inside a comment, then more steps, in CR LF lines.
printf '0:00:01, ON1\r\n; a note \032 with a Ctrl+Z\r\n0:00:02, ON2\r\n0:00:03, BL3, 100\r\n' >steps.txt
lc=0 wc=0
"$LINUX_TOOLS/brevant-check" - <steps.txt >l.out 2>l.err || lc=$?
"$WINE" "$WIN_TOOLS/brevant-check.exe" - <steps.txt >w.out 2>w.err || wc=$?
[ "$lc" = "$wc" ] || fail "brevant-check -: exit code $wc on Windows, $lc on Linux: $(cat w.out w.err)"
tr -d '\r' <w.out | cmp -s - l.out || { diff -u l.out <(tr -d '\r' <w.out) >&2 || true; fail "brevant-check -: stdout differs"; }
grep -q 'line 4' l.out || fail "brevant-check -: nothing of the line after the Ctrl+Z: $(cat l.out)"

c=0
"$WINE" "$WIN_TOOLS/brevant-run.exe" --by-timer - <steps.txt >r.out 2>r.err || c=$?
[ "$c" = 1 ] || fail "brevant-run.exe --by-timer -: exit code $c, not 1: $(cat r.err)"
grep -q 'standard input is not read on Windows; name the file' r.err ||
  fail "brevant-run.exe --by-timer -: no word of why: $(cat r.err)"
echo "PASS"
