#!/usr/bin/env bash
# Without the emulator the program enumerates through hidapi for real; on a
# machine without the board that ends in the no-card box.
source "$(dirname "$0")/lib/common.bash"
need_wm
unset BREVANT_EMULATED_CARDS
if ls /dev/hidraw* >/dev/null 2>&1 && grep -qsi "10cf" /sys/class/hidraw/*/device/uevent; then
  skip "a K8055 board is attached"
fi
start_bg "$BIN/brevant"
pid=$!
box=$(wait_window $pid "Fatal Error") || fail "no-card box did not show"
dismiss_box "$box"
wait_exit $pid; [ "$EXIT_CODE" = 0 ] || fail "exit code is not 0"
[ ! -e lorimet.ini ] || fail "a settings file was created"
echo "PASS"
