#!/usr/bin/env bash
# Files nobody should pick, and a settings file of garbage: a clear status
# or the defaults, never a crash or a hang. Sequence files through
# brevant-check (the window's loader); settings through the window and
# brevant-run.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
export LANG=C LC_ALL=C

# check NAME FILE CODE STATUS: exit code CODE within 30 s and a first line
# that starts with STATUS (the rest of the line is the bad line itself).
check() {
  local name=$1 file=$2 want=$3 status=$4 code=0
  timeout 30 "$CHECK" "$file" >"$WORK/out" 2>"$WORK/err" || code=$?
  [ "$code" != 124 ] || fail "$name: brevant-check hung"
  [ "$code" = "$want" ] || fail "$name: exit code $code, not $want; $(head -c 300 "$WORK/err")"
  head -c ${#status} "$WORK/out" | cmp -s - <(printf '%s' "$status") ||
    fail "$name: status $(head -c 80 "$WORK/out"), not $status"
  echo "$name: $status"
}

# --- Sequence files --------------------------------------------------------------
big="$WORK/big.txt"
{ yes "12:00:00, BL1, 500, 250" || true; } | head -n 4000000 >"$big"  # 100 MB of good lines
check "100 MB file" "$big" 0 "Ready"
[ "$(wc -l <"$WORK/out")" = 4000001 ] || fail "100 MB file: not 4,000,000 steps"
echo "25:00:00, ON1" >>"$big"
check "100 MB file, bad time on the last line" "$big" 1 "Time Error at 25:00:00, ON1"
grep -qx "line 4000001: Time Error" "$WORK/out" || fail "100 MB file: the bad line is not named"
rm -f "$big"

ten=$((10 * 1024 * 1024))
head -c "$ten" /dev/zero | tr '\0' 'x' >"$WORK/long-time.txt"
check "one line of 10 MB, no comma" "$WORK/long-time.txt" 1 "Time Error at xxxxxxxx"
[ "$(head -n1 "$WORK/out" | wc -c)" = $((14 + ten + 1)) ] || fail "10 MB line: the status does not hold the whole line"
{ printf '12:00:00, ON1'; head -c "$ten" /dev/zero | tr '\0' ' '; echo; } >"$WORK/long-blanks.txt"
check "one line of 10 MB, trailing blanks" "$WORK/long-blanks.txt" 0 "Ready"
{ printf '12:00:00'; head -c "$ten" /dev/zero | tr '\0' ','; echo 'ON1'; } >"$WORK/long-commas.txt"
check "one line of 10 MB, leading commas" "$WORK/long-commas.txt" 0 "Ready"
{ printf '12:00:00, PU1, '; head -c "$ten" /dev/zero | tr '\0' '1'; echo; } >"$WORK/long-digits.txt"
check "one line of 10 MB, a 10 MB number" "$WORK/long-digits.txt" 1 "Parameter Error at 12:00:00"

check "a program file" "$BIN/brevant" 1 "Time Error at "
head -c 1048576 /dev/urandom >"$WORK/random.bin"
code=0
timeout 30 "$CHECK" "$WORK/random.bin" >"$WORK/out" 2>&1 || code=$?
[ "$code" = 1 ] || fail "random bytes: exit code $code"
grep -qE "^(Time Error at |Parameter Error at )" "$WORK/out" || fail "random bytes: status $(head -c 80 "$WORK/out")"
echo "random bytes: $(head -c 20 "$WORK/out" | tr -c '[:print:]' '?')..."

mkdir "$WORK/folder.txt"
check "a directory" "$WORK/folder.txt" 1 "Can't open file."
check "/dev/zero" /dev/zero 1 "Can't open file."
check "/dev/null" /dev/null 1 "Can't open file."
# A pipe without a writer: brevant-run, which could not be stopped while it
# waited, refuses it (brevant-check reads a pipe it is given, to its end).
mkfifo "$WORK/pipe.txt"
code=0
# -k: a brevant-run stuck there holds its stopping signals back.
BREVANT_EMULATED_CARDS=0 timeout -k 2 20 "$TOOLS/brevant-run" --by-timer "$WORK/pipe.txt" >"$WORK/out" 2>&1 ||
  code=$?
[ "$code" != 124 ] && [ "$code" != 137 ] || fail "a named pipe: brevant-run hung"
[ "$code" = 1 ] && grep -qx "Can't open file." "$WORK/out" ||
  fail "a named pipe: brevant-run exit code $code, not 1: $(cat "$WORK/out")"
echo "a named pipe, no writer: brevant-run: Can't open file."
truncate -s 300M "$WORK/sparse.txt"
check "300 MB, over the limit" "$WORK/sparse.txt" 1 "Can't open file."

# --- Settings files of garbage ------------------------------------------------------
own_display wm
export HOME="$WORK/home" BREVANT_EMULATED_CARDS=0
mkdir -p "$HOME"
defaults=$(printf '1000\r\n%s\r\n' "$HOME" | od -An -c | tr -s ' ')

garbage() {  # writes case $1 as lorimet.ini in the current folder
  case $1 in
    binary) head -c 4096 "$BIN/brevant" >lorimet.ini ;;
    random) head -c 4096 /dev/urandom >lorimet.ini ;;
    huge) head -c "$ten" /dev/zero | tr '\0' '9' >lorimet.ini ;;
    words) printf 'one thousand\r\n\0\0\0\r\n' >lorimet.ini ;;
    range) printf '99\r\n/tmp\r\n' >lorimet.ini ;;
    overflow) printf '99999999999999999999\r\n/tmp\r\n' >lorimet.ini ;;
    utf16) printf '\xff\xfe1\x000\x00\x00' >lorimet.ini ;;  # cut off mid-character
    folder) mkdir lorimet.ini ;;
  esac
}

for kind in binary random huge words range overflow utf16 folder; do
  mkdir "$WORK/ini-$kind"
  cd "$WORK/ini-$kind"
  garbage "$kind"
  start_bg "$BIN/brevant"
  pid=$!
  win=$(wait_window $pid "Lorimet" 20) || fail "settings $kind: the window did not show"
  [ "$(xdotool search --all --onlyvisible --pid $pid 2>/dev/null | wc -l)" = 1 ] ||
    fail "settings $kind: a message box showed"
  close_window "$win"
  wait_exit $pid 10
  [ "$EXIT_CODE" = 1 ] || fail "settings $kind: exit code $EXIT_CODE"
  if [ "$kind" = folder ]; then
    [ -d lorimet.ini ] || fail "settings folder: the folder was replaced"
  else
    [ "$(od -An -c lorimet.ini | tr -s ' ')" = "$defaults" ] ||
      fail "settings $kind: not saved with the defaults: $(od -c lorimet.ini | head -3)"
  fi
  echo "settings $kind: the defaults"
done

# brevant-run beside a settings file of garbage: the run as usual.
cd "$WORK/ini-binary"
garbage binary
echo "0:00:00, ON1" >"$WORK/one.txt"
code=0
timeout 20 "$TOOLS/brevant-run" --by-timer "$WORK/one.txt" >"$WORK/out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "brevant-run beside garbage settings: exit code $code: $(cat "$WORK/out")"
echo "PASS"
