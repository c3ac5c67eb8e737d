#!/usr/bin/env bash
# The window on the board under umockdev: its start and EXIT send the very
# reports the emulated board records; a crash (SIGSEGV, SIGABRT) ends with
# the crash guard's all-off report, written straight to the hidraw node.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
need_wm
export LANG=C LC_ALL=C
start_board 0

# window NAME [emulated]: a window with folders of its own; $pid, $win.
window() {
  mkdir -p "$WORK/$1.run" "$WORK/$1.cwd"
  chmod 700 "$WORK/$1.run" "$WORK/$1.cwd"
  cd "$WORK/$1.cwd"
  if [ "${2:-}" = emulated ]; then
    XDG_RUNTIME_DIR="$WORK/$1.run" BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/$1.trace" \
      start_bg "$BIN/brevant" >"$WORK/$1.out" 2>"$WORK/$1.err"
  else
    XDG_RUNTIME_DIR="$WORK/$1.run" start_bg umockdev-wrapper "$BIN/brevant" >"$WORK/$1.out" 2>"$WORK/$1.err"
  fi
  pid=$!
  cd "$WORK"
  win=$(wait_window "$pid" Lorimet) || fail "$1: no window: $(cat "$1.err")"
}
three() { [ "$(reports "$1" | wc -l)" -ge 3 ]; }

# Start and EXIT, one window after the other.
window emulated emulated
until_true three emulated.trace || fail "emulated: no start-up reports"
click_at strip 239 319 70 30  # EXIT
wait_exit "$pid" 20
[ "$EXIT_CODE" = 1 ] || fail "emulated: exit code $EXIT_CODE"
: >"$BOARD/trace"
window hid
until_true three "$BOARD/trace" || fail "hid: no start-up reports: $(cat hid.err)"
click_at strip 239 319 70 30  # EXIT
wait_exit "$pid" 20
[ "$EXIT_CODE" = 1 ] || fail "hid: exit code $EXIT_CODE: $(cat hid.err)"
reports emulated.trace >emulated.reports
reports "$BOARD/trace" >hid.reports
cmp -s emulated.reports hid.reports || { diff -u emulated.reports hid.reports >&2 || true; fail "start and EXIT: other reports on the hid board"; }
[ "$(wc -l <hid.reports)" = 4 ] || fail "start and EXIT: $(cat hid.reports)"

for sig in SEGV ABRT; do
  : >"$BOARD/trace"
  window "$sig"
  until_true three "$BOARD/trace" || fail "$sig: no start-up reports"
  kill -s "$sig" "$pid"
  wait_exit "$pid" 20
  [ "$EXIT_CODE" -gt 128 ] || fail "$sig: exit code $EXIT_CODE"
  # The start-up reports, then the guard's own.
  [ "$(reports "$BOARD/trace" | wc -l)" = 4 ] || fail "$sig: $(reports "$BOARD/trace")"
  [ "$(reports "$BOARD/trace" | tail -n 1)" = "00 05 00 00 00 00 00 10 10" ] ||
    fail "$sig: the last report is not all off: $(reports "$BOARD/trace")"
done
echo "PASS"
