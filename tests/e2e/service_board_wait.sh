#!/usr/bin/env bash
# brevant-run as a service runs it: --wait-for-board waits for a board that is
# absent at the start and starts once it appears (a stop ends the wait with
# nothing switched); --exit-on-loss ends a run whose board was unplugged with
# exit 5; a board lost without it is said at the end; the service manager
# hears READY=1 only once the run started, the status, and STOPPING=1.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/endings.bash"

export BREVANT_EMULATED_CARDS=0 HOME="$WORK/home" BREVANT_EMULATED_TRACE="$WORK/trace"
export BREVANT_EMULATED_CONTROL="$WORK/control"
mkdir "$HOME"
printf '0:00:00,ON1\n' >steps.txt

# A datagram socket in place of systemd's: every message, one per line, with its time.
listen_notify() {
  rm -f "$WORK/notify" "$WORK/notify.log"
  perl -MIO::Socket::UNIX -MTime::HiRes=time -e '
    $| = 1;
    my $s = IO::Socket::UNIX->new(Type => SOCK_DGRAM, Local => $ARGV[0]) or die "socket: $!";
    while (defined $s->recv(my $m, 4096)) { printf "%.3f %s\n", time, $m }
  ' "$WORK/notify" >"$WORK/notify.log" &
  _bg_pids+=($!)
  wait_for test -S "$WORK/notify" || fail "no notify socket"
}
controlled() { sleep 0.02; echo "$1" >"$WORK/control"; }

# --- absent at the start, plugged in later: one word about it, then the run.
controlled absent
: >trace
listen_notify
NOTIFY_SOCKET="$WORK/notify" start_watched wait "$TOOLS/brevant-run" --wait-for-board --by-clock \
  steps.txt >wait.out 2>wait.err
wait_for grep -q "waiting for the board" wait.err || fail "the wait was not said: $(cat wait.err)"
sleep 2.5
[ "$(wait_status wait 0)" = timeout ] || fail "the wait ended by itself: $(cat wait.err)"
grep -q "READY=1" notify.log && fail "ready while waiting: $(cat notify.log)"
grep -q "STATUS=Waiting" notify.log || fail "the wait is not in the status: $(cat notify.log)"
[ "$(grep -c . wait.err)" -le 2 ] || fail "the wait was said more than once: $(cat wait.err)"
[ -z "$(trace_outs trace)" ] || fail "reports while no board was there: $(cat trace)"
plugged=$(date +%s.%N)
controlled plug
wait_for grep -q "READY=1" notify.log || fail "no READY=1 after the board came: $(cat wait.err)"
ready=$(grep "READY=1" notify.log | cut -d' ' -f1)
awk -v p="$plugged" -v r="$ready" 'BEGIN { exit !(r - p < 3) }' || fail "READY came $ready, plugged $plugged"
wait_for grep -q "Steps Done: 0" wait.out || fail "the run did not start: $(cat wait.out)"
kill -TERM "$WATCHED_PID"
[ "$(wait_status wait 10)" = "exit 0" ] || fail "the stop did not end the run with 0: $(cat wait.err)"
grep -q "STOPPING=1" notify.log || fail "no STOPPING=1: $(cat notify.log)"
[ "$(trace_outs trace | tail -n1)" = 00 ] || fail "not all off last: $(trace_outs trace | tr '\n' ' ')"

# --- a stop while waiting: at once, nothing switched.
controlled absent
: >trace
start_watched stopwait "$TOOLS/brevant-run" --card 2 --wait-for-board --by-timer steps.txt \
  >stopwait.out 2>stopwait.err
wait_for grep -q "waiting for the board" stopwait.err || fail "no wait at --card 2: $(cat stopwait.err)"
grep -q "address 2" stopwait.err || fail "the address is not named: $(cat stopwait.err)"
kill -TERM "$WATCHED_PID"
[ "$(wait_status stopwait 3)" = "exit 143" ] || fail "a stop did not end the wait: $(wait_status stopwait 0)"
[ ! -s trace ] || fail "the board was touched: $(cat trace)"

# --- lost mid-run: with --exit-on-loss exit 5 and the time; without, it goes on and says so at the end.
for mode in exit goes-on; do
  controlled plug
  : >trace
  opts=(--by-clock)
  [ $mode = exit ] && opts+=(--exit-on-loss)
  start_watched lost "$TOOLS/brevant-run" "${opts[@]}" steps.txt >lost.out 2>lost.err
  wait_for grep -q "Steps Done: 0" lost.out || fail "$mode: the run did not start: $(cat lost.err)"
  controlled unplug
  wait_for grep -q "stopped answering" lost.err || fail "$mode: the loss was not said: $(cat lost.err)"
  grep -qE "[0-9]{2}:[0-9]{2}:[0-9]{2}.* stopped answering" lost.err || fail "$mode: no time: $(cat lost.err)"
  if [ $mode = exit ]; then
    [ "$(wait_status lost 10)" = "exit 5" ] || fail "a lost board did not end with 5: $(wait_status lost 0)"
  else
    sleep 1
    [ "$(wait_status lost 0)" = timeout ] || fail "without --exit-on-loss the run ended: $(cat lost.err)"
    kill -TERM "$WATCHED_PID"
    [ "$(wait_status lost 10)" = "exit 0" ] || fail "the stop did not end with 0"
  fi
  grep -q "closing report .* did not reach the board" lost.err ||
    fail "$mode: the unsent closing report was not said: $(cat lost.err)"
done

# --- without a board and without the option: exit 3 at once, as before.
controlled absent
start_watched none "$TOOLS/brevant-run" --by-clock steps.txt >none.out 2>none.err
[ "$(wait_status none 5)" = "exit 3" ] || fail "no board did not end with 3"
echo "PASS"
