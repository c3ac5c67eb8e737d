# A Mosquitto of this test's own on 127.0.0.1 (a free port, a config file of
# its own, no other listener), with a user; with tls, also TLS with
# certificates made here. As root it drops to its user: its files are that
# user's. Usage: source common.bash, then this, then start_broker [tls].
# shellcheck disable=SC2034  # the variables are for the tests
command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ] || fail "no mosquitto"
MOSQUITTO=$(command -v mosquitto || echo /usr/sbin/mosquitto)
MQTT_USER=lamp
MQTT_PASSWORD=lamp-pass-1
BROKER_PID=

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

make_certs() {  # a CA and a server certificate for 127.0.0.1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=lorimet-test-ca \
    -keyout "$WORK/broker/ca.key" -out "$WORK/broker/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 \
    -keyout "$WORK/broker/server.key" -out "$WORK/broker/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >"$WORK/broker/ext"
  openssl x509 -req -in "$WORK/broker/server.csr" -CA "$WORK/broker/ca.crt" -CAkey "$WORK/broker/ca.key" \
    -CAcreateserial -days 2 -extfile "$WORK/broker/ext" -out "$WORK/broker/server.crt" 2>/dev/null
}

# start_broker [tls]: the first time makes the config; again, the same port.
start_broker() {
  if [ ! -f "$WORK/broker/mosquitto.conf" ]; then
    mkdir -p "$WORK/broker"
    MQTT_PORT=$(free_port)
    : >"$WORK/broker/passwd"
    mosquitto_passwd -b "$WORK/broker/passwd" "$MQTT_USER" "$MQTT_PASSWORD"
    {
      echo "per_listener_settings false"
      echo "allow_anonymous false"
      echo "password_file $WORK/broker/passwd"
      echo "persistence false"
      echo "log_dest file $WORK/broker/log"
      echo "listener $MQTT_PORT 127.0.0.1"
    } >"$WORK/broker/mosquitto.conf"
    if [ "${1:-}" = tls ]; then
      make_certs
      {
        echo "cafile $WORK/broker/ca.crt"
        echo "certfile $WORK/broker/server.crt"
        echo "keyfile $WORK/broker/server.key"
      } >>"$WORK/broker/mosquitto.conf"
      MQTT_URL="mqtts://127.0.0.1:$MQTT_PORT"
      SUB_TLS=(--cafile "$WORK/broker/ca.crt")
    else
      MQTT_URL="mqtt://127.0.0.1:$MQTT_PORT"
      SUB_TLS=()
    fi
    # The broker, once it has dropped to its user, reaches its folder through ours.
    [ "$(id -u)" = 0 ] && { chmod 711 "$WORK"; chown -R mosquitto: "$WORK/broker"; }
    chmod 700 "$WORK/broker"
  fi
  start_bg "$MOSQUITTO" -c "$WORK/broker/mosquitto.conf"
  BROKER_PID=$!
  for _ in $(seq 100); do
    rc=0; mqtt_sub -W 1 -t '$SYS/none' -C 1 >/dev/null 2>&1 || rc=$?
    [ $rc = 27 ] && return 0  # timed out: connected, nothing came
    sleep 0.1
  done
  fail "the broker did not start: $(cat "$WORK/broker/log" 2>/dev/null)"
}

kill_broker() { kill -9 "$BROKER_PID"; wait "$BROKER_PID" 2>/dev/null || true; }

mqtt_sub() { mosquitto_sub -h 127.0.0.1 -p "$MQTT_PORT" -u "$MQTT_USER" -P "$MQTT_PASSWORD" "${SUB_TLS[@]}" "$@"; }
# In the background, as a helper of the test: $! is the subscriber itself.
mqtt_sub_bg() {
  start_bg mosquitto_sub -h 127.0.0.1 -p "$MQTT_PORT" -u "$MQTT_USER" -P "$MQTT_PASSWORD" "${SUB_TLS[@]}" "$@"
}
mqtt_pub() { mosquitto_pub -h 127.0.0.1 -p "$MQTT_PORT" -u "$MQTT_USER" -P "$MQTT_PASSWORD" "${SUB_TLS[@]}" "$@"; }

# The retained value of topic $1 now ("" if none).
retained() { mqtt_sub -t "$1" -C 1 -W 2 --retained-only 2>/dev/null || true; }
# Waits up to $3 s (10) for the retained value of $1 to be $2.
expect_retained() {
  local v
  for _ in $(seq $(( ${3:-10} * 5 ))); do
    v=$(retained "$1"); [ "$v" = "$2" ] && return 0
    sleep 0.2
  done
  fail "$1 is '$v', not '$2'"
}
