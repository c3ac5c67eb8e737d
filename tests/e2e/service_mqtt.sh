#!/usr/bin/env bash
# The MQTT drop-in under a real systemd: a Debian 12 container
# (scripts/container-root) booted with systemd-nspawn, sharing the host's
# network, a Mosquitto of this test's own on the host's 127.0.0.1. An
# instance without the drop-in runs but never reaches the broker; with the
# drop-in as shipped (the broker's address and user put in) it publishes
# `online` and its outputs, and its exposure stays at most 2.0.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/container.bash"
source "$(dirname "$0")/lib/mqtt.bash"

cannot() {
  [ "${CI:-}" = true ] && fail "cannot test the MQTT service under systemd: $*"
  skip "cannot test the MQTT service under systemd: $*"
}
# A build without libmosquitto has no --mqtt to test.
"$TOOLS/brevant-run" --help 2>&1 | grep -q -- --mqtt || cannot "brevant-run was built without MQTT"
start_broker
# No network of its own: the container's loopback is the host's, where the
# broker is.
container_boot lorimet-mqtt

# Two instances, one after the other, each its emulated board, the broker's
# password in its folder as the drop-in's comment says.
setup() {  # NAME
  local dir=/var/lib/lorimet/$1 unit=brevant-run@$1.service
  inside mkdir -p "$dir" "/etc/systemd/system/$unit.d"
  inside sh -c "printf '%s\n' '$(date -d '+2 sec' +%H:%M:%S), ON2' '$(date -d '+4 sec' +%H:%M:%S), ON5' >$dir/sequence.txt"
  inside sh -c "printf '%s' '$MQTT_PASSWORD' >$dir/mqtt-password && chmod 600 $dir/mqtt-password"
  inside sh -c "echo plug >$dir/control"
  inside chown -R lorimet:lorimet /var/lib/lorimet
  inside sh -c "cat >/etc/systemd/system/$unit.d/emulated.conf" <<CONF
[Service]
Environment=BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE=$dir/trace BREVANT_EMULATED_CONTROL=$dir/control
Environment="BREVANT_RUN_OPTIONS=--mqtt mqtt://127.0.0.1:$MQTT_PORT --mqtt-user $MQTT_USER --mqtt-password-file mqtt-password --mqtt-topic lorimet/$1/card0"
CONF
}
journal() { inside journalctl -q -o cat -u "brevant-run@$1.service" --no-pager 2>/dev/null || true; }
start() {  # NAME
  inside systemctl daemon-reload
  timeout 60 nsenter -t "$leader" -m -u -i -n -p -- systemctl start "brevant-run@$1.service" ||
    fail "$1: the start failed: $(journal "$1" | tail -n5)"
}

# --- 1. without the drop-in: the run goes on, and nothing of it reaches the broker.
setup dark
start dark
sleep 4
[ "$(inside systemctl show -P ActiveState brevant-run@dark.service)" = active ] ||
  fail "dark: not active: $(journal dark | tail -n5)"
switched_on() {  # NAME OUTPUT: a report to the board had the output on
  local b
  for b in $(inside cat "/var/lib/lorimet/$1/trace" 2>/dev/null | grep " OUT " | cut -d' ' -f6); do
    [ $((16#$b >> ($2 - 1) & 1)) = 1 ] && return 0
  done
  return 1
}
switched_on dark 2 || fail "dark: ON2 never reached the board"
[ -z "$(retained lorimet/dark/card0/availability)" ] || fail "dark: an instance without the drop-in reached the broker"
inside systemctl stop brevant-run@dark.service

# --- 2. with the drop-in as shipped, for this broker: online, then its outputs as they are.
setup lamp
unit=brevant-run@lamp.service
sed -e "s|mqtts://192.0.2.10|mqtt://127.0.0.1:$MQTT_PORT|; s|192.0.2.10|127.0.0.1|; s|--mqtt-user NAME|--mqtt-user $MQTT_USER|" \
  -e "s|mqtt-password\"$|mqtt-password --mqtt-topic lorimet/lamp/card0\"|" \
  "$SRC/packaging/brevant-run-mqtt.conf" >mqtt.conf
grep -q "mqtt://127.0.0.1:$MQTT_PORT .*--mqtt-topic lorimet/lamp/card0\"$" mqtt.conf &&
  grep -qx "IPAddressAllow=127.0.0.1" mqtt.conf || fail "the drop-in's form changed: $(cat mqtt.conf)"
inside sh -c "cat >/etc/systemd/system/$unit.d/mqtt.conf" <mqtt.conf
start lamp
P=lorimet/lamp/card0
expect_retained "$P/availability" online 10
expect_retained "$P/output/2" ON 10
expect_retained "$P/output/5" ON 10
[ "$(retained "$P/output/1")" = OFF ] || fail "output 1: '$(retained "$P/output/1")'"
[ -z "$(retained lorimet/dark/card0/availability)" ] || fail "dark: published after all"

score=$(inside systemd-analyze security --no-pager "$unit" 2>/dev/null |
        sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || fail "exposure $score"
echo "exposure with the drop-in: $score"
# IPAddressAllow is not tried: under systemd-nspawn the unit's cgroup IP
# firewall was not in force (an allow list of another address still reached
# the broker), so only the network namespace and the address families are.

# The stop: every output off on the bus, then offline.
inside systemctl stop "$unit"
expect_retained "$P/availability" offline 5
[ "$(retained "$P/output/2")" = OFF ] || fail "output 2 after the stop: '$(retained "$P/output/2")'"
echo PASS
