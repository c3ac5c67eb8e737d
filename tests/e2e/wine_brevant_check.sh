#!/usr/bin/env bash
# brevant-check.exe against the Linux brevant-check: the same text (in CR LF
# lines, as Windows programs write them) and the same exit code for the
# samples, the loader's kinds of files, the command line, non-ASCII names
# and the user's locale.
source "$(dirname "$0")/lib/wine.bash"

# both NAME ARG...: runs both programs in the current environment and
# compares stdout, stderr and the exit code.
both() {
  local name=$1 lc=0 wc=0
  shift
  "$LINUX_TOOLS/brevant-check" "$@" >l.out 2>l.err || lc=$?
  "$WINE" "$WIN_TOOLS/brevant-check.exe" "$@" >w.out 2>w.err || wc=$?
  [ "$lc" = "$wc" ] || fail "$name: exit code $wc on Windows, $lc on Linux"
  expect_crlf w.out "$name (stdout)"
  expect_crlf w.err "$name (stderr)"
  tr -d '\r' <w.out | cmp -s - l.out || { diff -u l.out <(tr -d '\r' <w.out) >&2 || true; fail "$name: stdout differs"; }
  tr -d '\r' <w.err | sed 's/brevant-check\.exe/brevant-check/' | cmp -s - l.err ||
    { diff -u l.err <(tr -d '\r' <w.err) >&2 || true; fail "$name: stderr differs"; }
  echo "$name: exit $lc, $(wc -l <l.out) lines alike"
}

export LANG=C LC_ALL=C
for sample in "$SRC"/samples/*.txt; do both "$(basename "$sample")" "$sample"; done

# The loader's kinds of files: time forms, actions, mistakes, encodings and
# line ends.
mkdir files
printf '%s\r\n' "18:30:00,ON1" "18:30:00,ON 1" "" "18:31, BL2, 500" "25:00:00,ON1" \
  "   " "ON1" "0:00:10,,, pu8,50" "18:40,PU3,100000" >files/mistakes.txt
printf '07:05:00.25,ON9\n08:00,OFF1\n09:00,BL1,100\n' >files/parameters.txt
printf '0:00, on1\n0:00:01.5, OFF1\n 12:00:00.1234567 ,Bl8, 100 ,200\n23:59:59,pu4,1\n' >files/forms.txt
printf '6:30 PM,ON1\n6:30 am,OFF1\n12:00 AM,ON2\n12/24/2007 6:30 PM,ON3\n24.12.2007 18:00,ON4\n' >files/dates.txt
printf '\xef\xbb\xbf18:00,ON1\r\n18:01,OFF1\r\n' >files/utf8-bom.txt
printf '\xff\xfe1\x008\x00:\x000\x000\x00,\x00O\x00N\x003\x00\r\x00\n\x00' >files/utf16le.txt
printf '\xfe\xff\x001\x008\x00:\x000\x000\x00,\x00O\x00N\x004\x00\n' >files/utf16be.txt
printf '18:00,ON1\r18:01,OFF1\r' >files/cr-ends.txt
printf '18:00,ON1\n\n\n18:01,OFF1' >files/no-last-end.txt
printf '18:00,ON\xe91\n' >files/latin1.txt
printf '\x00\x01\x02\xff' >files/binary.txt
: >files/empty.txt
printf ' \t \r\n' >files/blank.txt
for f in files/*.txt; do both "$f" "$f"; done
mkdir folder.txt
both "a folder" folder.txt
both "a missing file" no-such-file.txt
both "no arguments"
both "two arguments" a.txt b.txt
both "--help" --help

# A name beyond the ANSI code page. Wine reads a Unix command line in the
# C library's character set: UTF-8 here.
name="Zeitplan äöü ☀ 時間.txt"
printf '18:00,ON1\n' >"$name"
LC_ALL=C.UTF-8 both "a non-ASCII name" "$name"
[ "$(head -n1 l.out)" = Ready ] || fail "the non-ASCII name did not load"

# The short date and the AM/PM designators: the Windows locale API under
# Wine against Qt's locale data. ko_KR is left out: Wine's Korean locale
# has AM and PM, where Windows and Qt have 오전 and 오후.
cat >locale.txt <<'LINES'
24.12.2007 18:00,ON1
12/24/2007 6:30 PM,ON1
24/12/2007 18:00,ON1
2007/12/24 18:00,ON1
2007-12-24 18:00,ON1
24-12-2007 18:00,ON1
6:30 PM,ON2
6:30 pm,ON2
午後 6:30,ON2
6:30 午後,ON2
18:00,ON3
LINES
locales=(de_DE en_US en_GB fr_FR ja_JP nl_NL hu_HU)
own_locales "${locales[@]}"
for l in "${locales[@]}"; do
  LANG=$l.UTF-8 LC_ALL=$l.UTF-8 both "locale $l" locale.txt
done
# The locale must reach the program, or all of the above says nothing.
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$WINE" "$WIN_TOOLS/brevant-check.exe" files/dates.txt >de.out 2>&1 || true
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 "$WINE" "$WIN_TOOLS/brevant-check.exe" files/dates.txt >en.out 2>&1 || true
cmp -s de.out en.out && fail "de_DE and en_US read the dates alike: the locale did not reach Wine"

echo "PASS"
