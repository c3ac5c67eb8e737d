# The board under umockdev (tests/hid/hid_board.cpp): the programs reach it
# through hidapi's hidraw path as a user's real board. Source after common.bash.
HID_BOARD="$LORIMET_BUILD_DIR/tests/hid/hid-board"
[ -x "$HID_BOARD" ] || fail "no $HID_BOARD: umockdev is missing (scripts/deps installs it)"
command -v umockdev-wrapper >/dev/null || fail "no umockdev-wrapper (scripts/deps installs it)"
unset BREVANT_EMULATED_CARDS BREVANT_EMULATED_TRACE BREVANT_EMULATED_CONTROL
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# start_board ADDRS: boards at these addresses, in enumeration order, with
# their files in $BOARD (trace, control, state).
start_board() {
  BOARD="$WORK/board"
  mkdir -p "$BOARD"
  # Under the wrapper itself: the test bed it makes is the one it sees.
  start_bg umockdev-wrapper "$HID_BOARD" "$BOARD" "$1" 2>"$BOARD/err"
  BOARD_PID=$!
  for _ in $(seq 200); do
    [ -s "$BOARD/env" ] && break
    kill -0 $BOARD_PID 2>/dev/null || fail "the board harness ended: $(cat "$BOARD/err")"
    sleep 0.05
  done
  [ -s "$BOARD/env" ] || fail "the board harness did not start: $(cat "$BOARD/err")"
  UMOCKDEV_DIR=$(sed -n 's/^UMOCKDEV_DIR=//p' "$BOARD/env")
  export UMOCKDEV_DIR
}
# One command to the board: inputs ..., unplug, plug A.
board() { echo "$*" >>"$BOARD/control"; }
# Runs a program as a user does with the board, under umockdev.
on_board() { umockdev-wrapper "$@"; }
# The reports a trace holds, without their times.
reports() { grep " OUT " "$1" | cut -d' ' -f4- || true; }
# Waits up to $2 s for the board's state file to hold a line $1.
wait_state() {
  for _ in $(seq $(( ${2:-5} * 20 ))); do
    grep -qx "$1" "$BOARD/state" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the board did not say '$1': $(cat "$BOARD/state" 2>/dev/null)"
}
