#!/usr/bin/env bash
# What brevant-check and brevant-run write: control characters from a file
# escaped on every stream, a lost write reported, bad lines as FILE:LINE,
# "-" read by both, and --events lines in the order of the events.
source "$(dirname "$0")/lib/common.bash"

CHECK="$TOOLS/brevant-check"
RUN="$TOOLS/brevant-run"
export BREVANT_EMULATED_CARDS=0
esc=$'\033'

# A bad line with an escape sequence, a bell and a CR in it.
printf '0:00:00,ON1\n25:00\033]0;owned\a\033[2J,ON1\r\n0:00:01,XX9\n' >hostile.txt
printf '0:00:00,ON1\n0:00:01,OFF1\n' >good.txt

out=$("$CHECK" hostile.txt 2>check.err) && fail "a broken file loaded"
[[ "$out$(cat check.err)" != *"$esc"* && "$out$(cat check.err)" != *$'\a'* ]] ||
  fail "brevant-check let a control character through: $(od -c <<<"$out" | head)"
[ "$(head -n1 <<<"$out")" = 'Time Error at 25:00\033]0;owned\007\033[2J,ON1' ] ||
  fail "brevant-check's status line: $out"
# stdout stays the window's text; stderr has each bad line as FILE:LINE.
[ "$(tail -n +2 <<<"$out")" = "line 2: Time Error
line 3: Parameter Error" ] || fail "brevant-check's bad lines: $out"
[ "$(cat check.err)" = "hostile.txt:2: Time Error
hostile.txt:3: Parameter Error" ] || fail "brevant-check's stderr: $(cat check.err)"
printf '0:00:00,ON1\n0:00:01,XX9\n\n0:00:02,ON9\n' >params.txt
"$CHECK" params.txt >/dev/null 2>check.err && fail "a file of bad actions loaded"
[ "$(cat check.err)" = "params.txt:2: Parameter Error
params.txt:4: Parameter Error" ] || fail "brevant-check's stderr for bad actions: $(cat check.err)"
"$CHECK" - <params.txt >/dev/null 2>check.err || true
[ "$(head -n1 check.err)" = "(standard input):2: Parameter Error" ] || fail "standard input's lines: $(cat check.err)"

# A file name from the command line is escaped too.
"$CHECK" "no${esc}[2Jsuch" >out.txt 2>check.err && fail "a missing file loaded"
[ "$(cat check.err)" = 'brevant-check: no\033[2Jsuch: No such file or directory' ] ||
  fail "brevant-check's stderr for a missing file: $(cat check.err)"

# brevant-run: the window's text, then the program, the file and the line.
"$RUN" --by-timer hostile.txt >run.out 2>run.err && fail "brevant-run ran a broken file"
[ "$(cat run.err)" = 'Time Error at 25:00\033]0;owned\007\033[2J,ON1
brevant-run: hostile.txt:2: Time Error
brevant-run: hostile.txt:3: Parameter Error' ] || fail "brevant-run's stderr: $(od -c run.err | head)"
[ ! -s run.out ] || fail "brevant-run wrote to stdout: $(cat run.out)"

# "-": standard input, as brevant-check reads it.
"$RUN" --by-timer - <good.txt >run.out 2>run.err || fail "brevant-run - : $(cat run.err)"
[ "$(tail -n1 run.out)" = "Ready" ] && grep -q "Steps Done: 2" run.out || fail "brevant-run - : $(cat run.out)"
printf '9:00\n' | "$RUN" --by-timer - >run.out 2>run.err && fail "a broken standard input ran"
[ "$(cat run.err)" = "Time Error at 9:00
brevant-run: (standard input):1: Time Error" ] || fail "brevant-run - with a bad line: $(cat run.err)"

# A write that fails is no success; a run never stops for its output.
while read -r what; do
  read -ra cmd <<<"$what"
  set +e
  "${cmd[@]}" >/dev/full 2>full.err
  code=$?
  set -e
  [ "$code" = 1 ] || fail "$what >/dev/full: exit code $code"
  grep -q "^brevant-[a-z]*: write error" full.err || fail "$what >/dev/full: $(cat full.err)"
done <<EOF2
$CHECK good.txt
$CHECK hostile.txt
$CHECK --timeline good.txt
$CHECK --help
$CHECK --version
$RUN --help
$RUN --version
EOF2
"$RUN" --by-timer good.txt >/dev/full 2>run.err || fail "a run to /dev/full failed: $(cat run.err)"

# --events: the STEP line of a step at the start after the run's start,
# each time (a race lost about once in 40 runs).
printf '0:00:00,ON1\n' >first.txt
for i in $(seq 60); do
  "$RUN" --events --by-timer first.txt >events.out 2>events.err || fail "run $i: $(cat events.err)"
  order=$(sed 's/^[-0-9T:.]* STEP/STEP/' events.out)
  [ "$order" = "Steps Done: 0
Ready
Running by Timer
STEP 0 1 ON 1
Steps Done: 1
Ready" ] || fail "run $i: the lines out of order: $(cat events.out)"
done
echo "PASS"
