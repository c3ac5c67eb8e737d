#!/usr/bin/env bash
# brevant-run --list: every board at the addresses 0 to 3 with its device,
# whether it may be opened and which copy of ours drives it; exit 0 with a
# board, 3 without; a board it lists is left as it was.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
export BREVANT_EMULATED_TRACE="$WORK/trace"
code() { local c=0; "$@" >out.txt 2>err.txt </dev/null || c=$?; echo "$c"; }
printf '0:00:00, ON5\n' >clock.txt

# --- What is found -------------------------------------------------------------------
emulated="Emulated boards stand in for this machine's boards (BREVANT_EMULATED_CARDS)."
export BREVANT_EMULATED_CARDS="3,1:busy,0"
[ "$(code "$RUN" --list)" = 0 ] || fail "three boards: exit not 0: $(cat err.txt)"
[ "$(cat out.txt)" = "$emulated
address 0: emulated:2, may be opened, driven by no copy of this program
address 1: emulated:1, cannot be opened (held open by another program), driven by no copy of this program
address 3: emulated:0, may be opened, driven by no copy of this program" ] || fail "three boards listed: $(cat out.txt)"
[ ! -s err.txt ] || fail "three boards: stderr: $(cat err.txt)"
! grep -q " OUT " trace 2>/dev/null || fail "--list sent a report: $(cat trace)"

export BREVANT_EMULATED_CARDS=""
[ "$(code "$RUN" --list)" = 3 ] || fail "no board: exit not 3"
[ "$(cat out.txt)" = "$emulated
No K8055 board at the addresses 0 to 3." ] || fail "no board: $(cat out.txt)"

# --- Which copy drives a board ------------------------------------------------------
export BREVANT_EMULATED_CARDS="1,3"
start_bg "$RUN" --card 1 --by-clock clock.txt >run.out 2>run.err
runner=$!
for _ in $(seq 200); do grep -qx "Running by Clock" run.out && break; sleep 0.05; done
grep -qx "Running by Clock" run.out || fail "the run did not start: $(cat run.err)"
: >trace
[ "$(code "$RUN" --list)" = 0 ] || fail "beside a run: exit not 0: $(cat err.txt)"
grep -qx "address 1: emulated:0, may be opened, driven by brevant-run (pid $runner)" out.txt ||
  fail "the driven board: $(cat out.txt)"
grep -qx "address 3: emulated:1, may be opened, driven by no copy of this program" out.txt ||
  fail "the free board: $(cat out.txt)"
! grep -q " OUT " trace || fail "--list beside a run sent a report: $(cat trace)"
kill -INT $runner
wait_exit $runner
# The listing holds no lock: both boards can be driven right after it.
"$RUN" --list >/dev/null
for card in 1 3; do
  [ "$(code "$RUN" --card $card --all-off)" = 0 ] || fail "--all-off --card $card after --list: $(cat err.txt)"
done

# --- Usage and output ---------------------------------------------------------------
for args in "--list --by-timer clock.txt" "--list --all-off" "--list clock.txt"; do
  # shellcheck disable=SC2086
  [ "$(code "$RUN" $args)" = 2 ] || fail "'$args' is not a usage error: $(cat out.txt err.txt)"
done
c=0; "$RUN" --list >/dev/full 2>err.txt || c=$?
[ "$c" = 1 ] && grep -q "^brevant-run: write error" err.txt || fail "--list >/dev/full: exit $c, $(cat err.txt)"
echo "PASS"
