#!/usr/bin/env bash
# The service under a real systemd: a Debian 12 container (scripts/container-root)
# booted with systemd-nspawn, the two packages installed in it, emulated boards
# set by a drop-in. Ready only with the board; stop and kill end all off; a
# missing board is waited for; a lost one ends with 5, the restart waits for
# it; wrong options are not retried; the sandbox holds.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/container.bash"
source "$(dirname "$0")/lib/endings.bash"

cannot() {
  [ "${CI:-}" = true ] && fail "cannot test the service under systemd: $*"
  skip "cannot test the service under systemd: $*"
}
container_boot lorimet-e2e

unit=brevant-run@lamp.service
dir=/var/lib/lorimet/lamp
prop() { inside systemctl show -P "$1" "$unit"; }
control() { inside sh -c "sleep 0.02; echo '$1' >$dir/control"; }
outs() { inside cat "$dir/trace" 2>/dev/null | grep " OUT " | cut -d' ' -f6 || true; }
journal() { inside journalctl -q -o cat -u "$unit" --no-pager 2>/dev/null || true; }
until_state() {  # STATE LIMIT: the unit's ActiveState (and SubState) reaches STATE
  for _ in $(seq $(($2 * 10))); do
    [ "$(prop ActiveState)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# ON2 at once, then a step of output 1 every other second for ten minutes, by the
# container's clock (the host's): only a catch-up switches output 2 on in a later run.
inside mkdir -p "$dir"
inside sh -c "now=\$(date +%s); { echo \"\$(date -d @\$((now + 1)) +%H:%M:%S), ON2\"; for i in \$(seq 2 2 600); do
  t=\$(date -d @\$((now + i)) +%H:%M:%S)
  if [ \$((i % 4)) = 0 ]; then echo \"\$t, ON1\"; else echo \"\$t, OFF1\"; fi
done; } >$dir/sequence.txt"
inside chown -R lorimet:lorimet /var/lib/lorimet
inside mkdir -p "/etc/systemd/system/$unit.d"
dropin() {
  inside sh -c "cat >/etc/systemd/system/$unit.d/emulated.conf" <<CONF
[Service]
Environment=BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE=$dir/trace BREVANT_EMULATED_CONTROL=$dir/control
Environment="BREVANT_RUN_OPTIONS=$1"
RestartSec=2s
CONF
  inside systemctl daemon-reload
}
dropin --events

# --- 1. with a board: active once ready, the status shown, the steps in the journal.
control plug
timeout 60 nsenter -t "$leader" -m -u -i -n -p -- systemctl start "$unit" ||
  fail "the start failed: $(journal | tail -n5)"
[ "$(prop ActiveState)" = active ] || fail "not active after the start: $(prop ActiveState)"
[ -n "$(outs)" ] || fail "active before the board took its start-up reports"
inside systemctl status --no-pager "$unit" 2>/dev/null | grep -q "Status: \"Running by Clock\"" ||
  fail "the status text is not shown: $(inside systemctl status --no-pager "$unit" | head -n8)"
wait_for sh -c "$(declare -f inside journal); leader=$leader unit=$unit; journal | grep -q ' STEP '" ||
  fail "no STEP line in the journal: $(journal | tail -n5)"

# --- 2. a stop ends all off; SIGKILL gets the all-off of ExecStopPost, then a restart.
inside systemctl stop "$unit"
[ "$(outs | tail -n1)" = 00 ] || fail "not all off after the stop: $(outs | tail -n3 | tr '\n' ' ')"
inside systemctl start "$unit"
wait_for sh -c "$(declare -f inside outs); leader=$leader dir=$dir; outs | grep -qxE '(01|03)'" ||
  fail "ON1 never reached the board"
restarts=$(prop NRestarts)
killed_pid=$(prop MainPID)
inside systemctl kill -s KILL --kill-whom=main "$unit"
for _ in $(seq 200); do [ "$(prop NRestarts)" -gt "$restarts" ] && break; sleep 0.1; done
[ "$(prop NRestarts)" -gt "$restarts" ] || fail "no restart after SIGKILL"
until_state active 20 || fail "not active again after the kill: $(prop ActiveState)"
[ "$(prop MainPID)" != "$killed_pid" ] || fail "the same process after the restart"
journal | grep -q "status=9/KILL" || fail "the journal does not tell the kill: $(journal | tail -n5)"

# --- 3. no board at the start: activating, not failed; it starts once the board is there.
inside systemctl stop "$unit"
control absent
inside systemctl start --no-block "$unit"
sleep 3
[ "$(prop ActiveState)" = activating ] || fail "not waiting for the board: $(prop ActiveState)"
[ "$(prop NRestarts)" = 0 ] || fail "restarted while waiting: $(prop NRestarts)"
journal | grep -q "waiting for the board" || fail "the wait is not in the journal"
control plug
until_state active 10 || fail "the board came and the run did not start: $(prop ActiveState)"

# --- 4. the board lost mid-run: exit 5 with the time, a restart that waits, the board back.
control unplug
for _ in $(seq 200); do journal | grep -q "status=5" && break; sleep 0.1; done
journal | grep -q "status=5" || fail "no exit 5 in the journal: $(journal | tail -n5)"
journal | grep -qE "[0-9]{2}:[0-9]{2}:[0-9]{2}.* the board stopped answering" ||
  fail "the loss has no time in the journal"
sleep 3  # past RestartSec
[ "$(prop ActiveState)" = activating ] || fail "the restart does not wait: $(prop ActiveState)"
before=$(outs | wc -l)
control plug
until_state active 10 || fail "the board came back and the run did not: $(prop ActiveState)"
# The new run switches output 2 on though no step of it comes again: caught up.
caught_up() {
  local b
  for b in $(outs | tail -n +$((before + 4))); do [ $((16#$b & 2)) = 2 ] && return 0; done
  return 1
}
until_true caught_up || fail "output 2 was not caught up: $(outs | tail -n +$((before + 1)) | tr "\n" " "); $(journal | tail -n 15); $(inside systemctl cat $unit | grep ExecStart=)"

# --- 6. the sandbox: at most 1.0, and no write outside the instance folder.
score=$(inside systemd-analyze security --no-pager "$unit" 2>/dev/null |
        sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 1.0) }' || fail "exposure $score"
main=$(prop MainPID)
inside nsenter -t "$main" -m -- touch "$dir/probe" || fail "the instance folder is not writable"
for where in /etc /var/lib /usr/bin /var/lib/lorimet; do
  inside nsenter -t "$main" -m -- touch "$where/probe" 2>/dev/null && fail "the sandbox let $where be written"
done
inside systemctl stop "$unit"

# --- 5. wrong options: failed, no retry.
dropin "--events --no-such-option"
inside systemctl reset-failed "$unit" 2>/dev/null || true
inside systemctl start "$unit" 2>/dev/null && fail "a start with a wrong option succeeded"
sleep 3
[ "$(prop ActiveState)" = failed ] || fail "wrong options: $(prop ActiveState)"
[ "$(prop NRestarts)" = 0 ] || fail "wrong options were retried: $(prop NRestarts)"
[ "$(prop ExecMainStatus)" = 2 ] || fail "wrong options: exit $(prop ExecMainStatus)"
echo "PASS"
