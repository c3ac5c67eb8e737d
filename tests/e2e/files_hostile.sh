#!/usr/bin/env bash
# Files that block, never end or cut a path short, as lorimet.ini and as a
# sequence file: brevant-run and brevant-check neither hang nor write
# anywhere but the input log file.
source "$(dirname "$0")/lib/common.bash"

export LANG=C LC_ALL=C HOME="$WORK/home" BREVANT_EMULATED_CARDS=0
mkdir -p "$HOME"
echo "0:00:00, ON1" >"$WORK/one.txt"
ten=$((10 * 1024 * 1024))
# Opening /proc/kmsg needs root; reading it, which blocks, takes the
# kernel's messages from whoever else reads them.
kmsg=no
dd if=/proc/kmsg iflag=nonblock count=0 2>/dev/null && kmsg=yes

# run_once NAME: brevant-run by timer on one.txt, in the current folder,
# ends by itself with 0. -k: one stuck in a read holds its signals back.
run_once() {
  local code=0
  timeout -k 2 20 "$TOOLS/brevant-run" --by-timer "$WORK/one.txt" >"$WORK/out" 2>&1 || code=$?
  [ "$code" = 0 ] || fail "$1: brevant-run exit code $code: $(head -c 300 "$WORK/out")"
}

# --- lorimet.ini of every kind: the defaults, so the log file in $HOME -------------
settings() {  # makes lorimet.ini of kind $1 in the current folder
  case $1 in
    fifo) mkfifo lorimet.ini ;;
    dev-zero) ln -s /dev/zero lorimet.ini ;;
    gigabyte) printf '200\r\n%s\r\n' "$WORK" >lorimet.ini && truncate -s 1G lorimet.ini ;;
    long-folder) { printf '200\r\n'; head -c "$ten" /dev/zero | tr '\0' 'x'; printf '\r\n'; } >lorimet.ini ;;
    nul-folder) printf '200\r\n%s/victim.txt\0/x\r\n' "$WORK" >lorimet.ini ;;
    control-folder) printf '200\r\n%s/victim.txt\033\r\n' "$WORK" >lorimet.ini ;;
    kmsg) ln -s /proc/kmsg lorimet.ini ;;
  esac
}
echo precious >"$WORK/victim.txt"
kinds="fifo dev-zero gigabyte long-folder nul-folder control-folder"
[ $kmsg = yes ] && kinds="$kinds kmsg"
for kind in $kinds; do
  mkdir "$WORK/ini-$kind"
  cd "$WORK/ini-$kind"
  settings "$kind"
  rm -f "$HOME/CARD0-INS.txt"
  run_once "settings $kind"
  [ -f "$HOME/CARD0-INS.txt" ] || fail "settings $kind: no log file in the default folder"
  [ "$(cat "$WORK/victim.txt")" = precious ] || fail "settings $kind: victim.txt was written"
  echo "settings $kind: the defaults"
done
[ ! -e "$WORK/victim.txt/x" ] || fail "something was made under victim.txt"

# --- sequence files that block ------------------------------------------------------
if [ $kmsg = yes ]; then
  code=0
  timeout -k 2 20 "$TOOLS/brevant-run" --by-timer /proc/kmsg >"$WORK/out" 2>&1 || code=$?
  [ "$code" = 1 ] && grep -qx "Can't open file." "$WORK/out" ||
    fail "/proc/kmsg: brevant-run exit code $code: $(head -c 300 "$WORK/out")"
  code=0
  timeout -k 2 20 "$TOOLS/brevant-check" /proc/kmsg >"$WORK/out" 2>&1 || code=$?
  [ "$code" = 1 ] && [ "$(head -n1 "$WORK/out")" = "Can't open file." ] ||
    fail "/proc/kmsg: brevant-check exit code $code: $(head -c 300 "$WORK/out")"
  echo "/proc/kmsg: Can't open file."
else
  echo "/proc/kmsg: not readable here, not tried"
fi

# brevant-check reads a pipe it is named to its end: one whose writer
# comes late, and its standard input.
cd "$WORK"
mkfifo late.txt
start_bg "$TOOLS/brevant-check" late.txt >late.out
pid=$!
sleep 0.5
printf '18:00, ON1\n' >late.txt
wait_exit $pid 10
[ "$EXIT_CODE" = 0 ] && [ "$(head -n1 late.out)" = Ready ] ||
  fail "a pipe whose writer comes late: exit code $EXIT_CODE: $(cat late.out)"
out=$(printf '18:00, ON1\n18:01, OFF1\n' | timeout 10 "$TOOLS/brevant-check" /dev/stdin) ||
  fail "/dev/stdin: exit code $?"
[ "$(printf '%s\n' "$out" | sed -n 1p)" = Ready ] && [ "$(printf '%s\n' "$out" | wc -l)" = 3 ] ||
  fail "/dev/stdin: $out"
echo "pipes: read to their end"

# ... and ends on a stopping signal while it waits for a writer (a shell
# starts background commands with INT ignored: env gives it back).
for sig in INT TERM HUP; do
  mkfifo "wait-$sig.txt"
  start_bg env --default-signal=INT "$TOOLS/brevant-check" "wait-$sig.txt" >/dev/null 2>&1
  pid=$!
  sleep 0.3
  kill -"$sig" $pid
  wait_exit $pid 5
  [ "$EXIT_CODE" = $((128 + $(kill -l "$sig"))) ] ||
    fail "brevant-check waiting on a pipe: $sig gave $EXIT_CODE"
done
echo "brevant-check waiting on a pipe: ends on INT, TERM, HUP"

# --- the input log file: a link kept, stale temporaries removed ---------------------
shm=$(mktemp -d /dev/shm/lorimet-e2e.XXXXXX 2>/dev/null || mktemp -d "$WORK/elsewhere.XXXXXX")
trap '_cleanup; rm -rf "$shm"' EXIT
mkdir "$WORK/logs" "$WORK/logrun"
cd "$WORK/logrun"
printf '200\r\n%s\r\n' "$WORK/logs" >lorimet.ini
: >"$shm/inputs.txt"
chmod 640 "$shm/inputs.txt"
ln -s "$shm/inputs.txt" "$WORK/logs/CARD0-INS.txt"
dead=$(sh -c 'echo $$')
stale="$shm/.inputs.txt.$dead-4.brevant-tmp"  # beside the file they replace
echo half >"$stale"
run_once "log file through a link"
[ -L "$WORK/logs/CARD0-INS.txt" ] || fail "the log file's link was replaced"
[ "$(wc -l <"$shm/inputs.txt")" = 9 ] ||
  fail "the link's target does not hold a reading: $(od -c "$shm/inputs.txt" | head -2)"
[ "$(stat -c %a "$shm/inputs.txt")" = 640 ] || fail "the log file lost its permissions"
[ ! -e "$stale" ] || fail "a stale temporary was left"
[ "$(ls -A "$WORK/logs")" = CARD0-INS.txt ] || fail "left in logs: $(ls -A "$WORK/logs")"
[ "$(ls -A "$shm")" = inputs.txt ] || fail "left beside the target: $(ls -A "$shm")"
echo "input log file: link and permissions kept, no temporaries"
echo PASS
