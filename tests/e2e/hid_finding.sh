#!/usr/bin/env bash
# Finding the board through hidapi: the first address that answers, each
# product id, a node another copy drives or another program holds, and a
# node the user may not open (run as a user of the test's own): the udev
# hint then, and only then.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
RUN="$TOOLS/brevant-run"
printf '0:00:00, ON1\n' >one.txt
chmod 755 "$WORK"; chmod 644 one.txt
# Enumerated as 3, 2, 1: probing from address 0 finds 1 first; each address
# reaches the board with its own product id.
start_board 3,2,1
n=0
for card in "" 1 2 3; do
  n=$((n + 1)); mkdir -m 700 "$WORK/r$n"; : >"$BOARD/trace"
  XDG_RUNTIME_DIR="$WORK/r$n" umockdev-wrapper "$RUN" ${card:+--card $card} --by-timer one.txt >r$n.out 2>r$n.err ||
    fail "card '${card}': exit code $?: $(cat r$n.err)"
  want=${card:-1}
  [ "$(cut -d' ' -f2 "$BOARD/trace" | sort -u)" = "$want" ] || fail "card '${card}': reports went to: $(cat "$BOARD/trace")"
  [ ! -s r$n.err ] || fail "card '${card}': stderr: $(cat r$n.err)"
done

# hidraw2 is the board at 1. Another copy (with a runtime folder of its own)
# drives it: this one finds it taken; so does another program's lock.
mkdir -m 700 "$WORK/long"
printf '12:00:00.5, ON1\n' >never.txt
XDG_RUNTIME_DIR="$WORK/long" start_bg umockdev-wrapper "$RUN" --card 1 --by-clock never.txt >long.out 2>&1
long=$!
for _ in $(seq 100); do grep -q "Running by Clock" long.out && break; sleep 0.05; done
grep -q "Running by Clock" long.out || fail "the first copy did not run: $(cat long.out)"
taken() {  # taken WHAT: brevant-run --card 1 finds the board held
  mkdir -m 700 "$WORK/$1"
  local code=0
  XDG_RUNTIME_DIR="$WORK/$1" umockdev-wrapper "$RUN" --card 1 --by-timer one.txt >"$1.out" 2>"$1.err" || code=$?
  [ "$code" = 3 ] || fail "$1: exit code $code: $(cat "$1.err")"
  grep -q "in use by another program" "$1.err" || fail "$1: stderr: $(cat "$1.err")"
  grep -q "udev" "$1.err" && fail "$1: the udev hint for a board that is held: $(cat "$1.err")"
  true
}
taken copy
kill -TERM "$long"; wait_exit "$long" 20
start_bg umockdev-wrapper bash -c 'exec 9<>/dev/hidraw2 && flock 9 && : >held && exec sleep 60'
holder=$!
for _ in $(seq 100); do [ -e held ] && break; sleep 0.05; done
[ -e held ] || fail "another program could not take the node"
taken program
kill "$holder"

# As a user the node does not let in: the udev hint.
uid=$((400000 + $$ % 100000))
[ -z "$(ps -o pid= -u "$uid" 2>/dev/null)" ] || fail "user id $uid is in use"
mkdir -m 700 "$WORK/user"; chown "$uid:$uid" "$WORK/user"
# The test bed is the machine's /sys and /dev to the user, the sockets
# its devices answer on too: only the node itself keeps the user out.
chmod 755 "$UMOCKDEV_DIR"
find "$UMOCKDEV_DIR/ioctl" -type s -exec chmod 777 {} +
node=$(readlink "$UMOCKDEV_DIR/dev/hidraw2")
[ "$(stat -c %u "$node")" = 0 ] && [ "$(( 0$(stat -c %a "$node") & 6 ))" = 0 ] || fail "the node $node lets others in"
code=0
(cd "$WORK/user" && setpriv --reuid="$uid" --regid="$uid" --clear-groups env XDG_RUNTIME_DIR="$WORK/user" \
  umockdev-wrapper "$RUN" --card 1 --by-timer "$WORK/one.txt" >"$WORK/user.out" 2>"$WORK/user.err") || code=$?
[ "$code" = 3 ] || fail "as user $uid: exit code $code: $(cat user.err)"
grep -q "permission denied" user.err && grep -q "udev rule" user.err || fail "as user $uid: stderr: $(cat user.err)"
echo "PASS"
