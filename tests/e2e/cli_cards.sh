#!/usr/bin/env bash
# brevant-run --card and --all-off with boards at 1 and 3: each copy drives
# the board it asked for, copies on different boards run side by side, a
# board never has two drivers, and --all-off takes the same locks as a run.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
export BREVANT_EMULATED_CARDS=1,3 BREVANT_EMULATED_TRACE="$WORK/trace"
printf '0:00:00, ON2\n' >short.txt
# Fires at midnight only: a run by clock that stays quiet while the test runs.
printf '0:00:00, ON5\n' >clock.txt

code() { local c=0; "$@" >out.txt 2>err.txt </dev/null || c=$?; echo "$c"; }
# Reports a board received, as "ADDR B1 B2 .. B8".
reports() { grep " OUT " trace | cut -d' ' -f2,5-; }
# Waits until file $1 has a line $2.
wait_line() {
  for _ in $(seq 200); do grep -qx "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "$1 never said '$2': $(cat "$1")"
}

# --- Which board a run drives --------------------------------------------------------
for case in ":1" "--card 3:3" "--card 1:1"; do
  args=${case%:*} address=${case#*:}
  : >trace
  # shellcheck disable=SC2086
  [ "$(code "$RUN" $args --by-timer short.txt)" = 0 ] || fail "'$args': $(cat err.txt)"
  [ "$(reports | cut -d' ' -f1 | sort -u)" = "$address" ] ||
    fail "'$args' drove $(reports | cut -d' ' -f1 | sort -u | tr '\n' ' '), not $address"
  reports | grep -qx "$address 05 02 00 00 00 00 10 10" || fail "'$args': output 2 never went on"
done
[ "$(code "$RUN" --card 2 --by-timer short.txt)" = 3 ] || fail "--card 2: not exit 3"
[ "$(code "$RUN" --card 0 --all-off)" = 3 ] || fail "--all-off --card 0: not exit 3"

# --- --all-off alone: one report, every output off, no read --------------------------
for case in ":1" "--card 3:3"; do
  args=${case%:*} address=${case#*:}
  : >trace
  # shellcheck disable=SC2086
  [ "$(code "$RUN" $args --all-off)" = 0 ] || fail "--all-off '$args': $(cat err.txt)"
  [ ! -s out.txt ] && [ ! -s err.txt ] || fail "--all-off '$args' printed: $(cat out.txt err.txt)"
  [ "$(cut -d' ' -f2- trace)" = "$address OUT 00 05 00 00 00 00 00 10 10" ] ||
    fail "--all-off '$args': the trace is not one all-off report: $(cat trace)"
done

# --- Two copies side by side, each on its board --------------------------------------
: >trace
start_bg "$RUN" --card 1 --by-clock clock.txt >one.out 2>one.err
one=$!
start_bg "$RUN" --card 3 --by-clock clock.txt >three.out 2>three.err
three=$!
wait_line one.out "Running by Clock"
wait_line three.out "Running by Clock"

# A board that has its driver refuses every other: a second run, --all-off.
# Nothing fires by clock here, so a refused copy's report would be the only news.
before=$(reports | wc -l)
for args in "--card 1 --by-timer short.txt" "--card 3 --all-off" "--card 1 --events --all-off"; do
  # shellcheck disable=SC2086
  [ "$(code "$RUN" $args)" = 4 ] || fail "'$args' beside the runs: not exit 4: $(cat err.txt)"
  address=$(grep -o -- '--card [0-9]' <<<"$args" | cut -d' ' -f2)
  [ "$(cat err.txt)" = "You can only run one instance of this program at a time!
brevant-run: The K8055 board at address $address is in use by another copy of this program." ] ||
    fail "'$args' beside the runs: $(cat err.txt)"
done
# Without --card the first free board is taken; here none is left.
[ "$(code "$RUN" --by-timer short.txt)" = 3 ] || fail "no --card, both boards driven: not exit 3"
grep -q "address 1 is in use by another copy" err.txt || fail "no --card: the taken board is not named: $(cat err.txt)"
[ "$(code "$RUN" --all-off)" = 3 ] || fail "--all-off, both boards driven: not exit 3"
[ "$(reports | wc -l)" = "$before" ] || fail "a refused copy sent a report to a driven board"

kill -INT "$one" "$three"
wait_exit "$one" 10; [ "$EXIT_CODE" = 0 ] || fail "--card 1 stopped: exit code $EXIT_CODE"
wait_exit "$three" 10; [ "$EXIT_CODE" = 0 ] || fail "--card 3 stopped: exit code $EXIT_CODE"
for address in 1 3; do
  [ "$(reports | grep "^$address " | tail -n1)" = "$address 05 00 00 00 00 00 10 10" ] ||
    fail "board $address did not end all off"
done

# --- The one-copy rule without --card, as before -------------------------------------
start_bg "$RUN" --by-clock clock.txt >first.out 2>first.err
first=$!
wait_line first.out "Running by Clock"
[ "$(code "$RUN" --all-off)" = 4 ] || fail "--all-off beside a run: not exit 4"
grep -qx "You can only run one instance of this program at a time!" err.txt || fail "--all-off: $(cat err.txt)"
# The run drives board 1; board 3 is free for a copy that asks for it.
[ "$(code "$RUN" --card 3 --all-off)" = 0 ] || fail "--all-off --card 3 beside a run on 1: $(cat err.txt)"
[ "$(code "$RUN" --card 1 --all-off)" = 4 ] || fail "--all-off --card 1 beside a run on 1: not exit 4"
kill -TERM "$first"
wait_exit "$first" 10; [ "$EXIT_CODE" = 0 ] || fail "the run by clock: exit code $EXIT_CODE"
# Once it has gone, as after a crash, the board is free again.
[ "$(code "$RUN" --all-off)" = 0 ] || fail "--all-off after the run: $(cat err.txt)"
echo "PASS"
