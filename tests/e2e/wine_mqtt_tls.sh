#!/usr/bin/env bash
# brevant-run.exe under Wine on a Mosquitto with TLS (certificates made
# here): with the CA that signed the broker's certificate it publishes the
# run; with another CA the certificate does not check out, nothing is
# published and the run is the same; without --mqtt-ca it is refused before
# the run, since OpenSSL reads no Windows certificate store.
source "$(dirname "$0")/lib/wine.bash"
source "$SRC/tests/e2e/lib/mqtt.bash"
command -v openssl >/dev/null || fail "no openssl"
WRUN="$WIN_TOOLS/brevant-run.exe"
start_broker tls

export LANG=C.UTF-8 LC_ALL=C.UTF-8 BREVANT_EMULATED_CARDS=0 BREVANT_MQTT_PASSWORD=$MQTT_PASSWORD
P=lorimet/wine-tls/card0
# Later than Wine's start and the TLS handshake: a value replaced before the
# link is up is never sent.
printf '0:00:06, ON2\r\n0:00:07, OFF2\r\n' >two.txt
run() {
  "$WINE" "$WRUN" --by-timer two.txt --mqtt "$MQTT_URL" --mqtt-user "$MQTT_USER" --mqtt-topic "$P" "$@"
}

code=0; BREVANT_EMULATED_TRACE="$WORK/refused.trace" run >out 2>err || code=$?
[ "$code" = 1 ] || fail "mqtts:// without --mqtt-ca: exit $code: $(cat err)"
grep -q 'mqtts:// needs --mqtt-ca FILE on Windows' err || fail "mqtts:// without --mqtt-ca: $(cat err)"
if [ -f refused.trace ] && grep ' OUT ' refused.trace | grep -qv ' 00$'; then
  fail "a refused start switched outputs: $(cat refused.trace)"
fi

mqtt_sub_bg -v -t "$P/#" >sub.out
sleep 0.5
BREVANT_EMULATED_TRACE="$WORK/trace" run --mqtt-ca "$(winpath "$WORK/broker/ca.crt")" >out 2>err ||
  fail "brevant-run.exe: $(cat err)"
expect_retained "$P/availability" offline 5
sleep 0.3
for want in "$P/availability online" "$P/output/2 ON" "$P/output/2 OFF" "$P/run/mode by timer"; do
  grep -qx "$want" sub.out || fail "over TLS: no '$want' in $(paste -sd'|' sub.out)"
done

# Another CA: nothing published, the same run.
mkdir other
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other/ca.key \
  -out other/ca.crt 2>/dev/null
: >sub.out
BREVANT_EMULATED_TRACE="$WORK/other.trace" run --mqtt-ca "$(winpath other/ca.crt)" >out 2>err ||
  fail "brevant-run.exe without its broker: $(cat err)"
[ "$(grep ' OUT ' other.trace | cut -d' ' -f6 | paste -sd' ')" = "$(grep ' OUT ' trace | cut -d' ' -f6 | paste -sd' ')" ] ||
  fail "the run without its broker: $(cat other.trace)"
! grep -q "^$P/" sub.out || fail "published through an unchecked certificate: $(head -3 sub.out)"
echo PASS
