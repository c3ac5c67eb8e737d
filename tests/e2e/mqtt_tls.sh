#!/usr/bin/env bash
# brevant-run on a Mosquitto with TLS (certificates made here) and the
# password from a file: the file must be its owner's alone; the broker's
# certificate is always checked, so a CA that did not sign it means no
# connection, while the run goes on all the same.
source "$(dirname "$0")/lib/common.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
command -v openssl >/dev/null || fail "no openssl"
start_broker tls

export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"
unset BREVANT_MQTT_PASSWORD
P=lorimet/tls/card0
# Later than the TLS handshake: a value replaced before the link is up is never sent.
printf '0:00:03, ON2\r\n0:00:04, OFF2\r\n' >two.txt
printf '%s\n' "$MQTT_PASSWORD" >pw
chmod 644 pw
run() { "$TOOLS/brevant-run" --by-timer two.txt --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" --mqtt-topic "$P" "$@"; }

code=0; run --mqtt-password-file pw --mqtt-ca "$WORK/broker/ca.crt" >out 2>err || code=$?
[ "$code" = 1 ] && has "$(cat err)" "owner" || fail "a password file others may read: exit $code, $(cat err)"
! grep -q ' OUT ' trace 2>/dev/null || fail "a refused password file still switched outputs"
chmod 600 pw

mqtt_sub_bg -v -t "$P/#" >sub.out
sleep 0.5
run --mqtt-password-file pw --mqtt-ca "$WORK/broker/ca.crt" >out 2>err || fail "brevant-run: $(cat err)"
expect_retained "$P/availability" offline 5
sleep 0.3
for want in "$P/availability online" "$P/output/2 ON" "$P/output/2 OFF" "$P/run/mode by timer"; do
  grep -qx "$want" sub.out || fail "over TLS: no '$want' in $(paste -sd'|' sub.out)"
done

# Another CA: the certificate does not check out; nothing is published and
# the run is the same.
mkdir other
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other/ca.key \
  -out other/ca.crt 2>/dev/null
: >sub.out
: >trace
run --mqtt-password-file pw --mqtt-ca other/ca.crt >out 2>err || fail "brevant-run without its broker: $(cat err)"
[ "$(grep -c ' OUT ' trace)" -ge 5 ] || fail "the run without its broker: $(cat trace)"
! grep -q "^$P/" sub.out || fail "published through an unchecked certificate: $(head -3 sub.out)"
echo PASS
