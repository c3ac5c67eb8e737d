#!/usr/bin/env bash
# The window keeps nothing beyond lorimet.ini and the input log file: the
# file dialog, used and closed, leaves no history (Qt's QtProject.conf) in
# the home folder or the configuration folder, nor changes one that is there.
source "$(dirname "$0")/lib/common.bash"
own_display wm

export HOME="$WORK/home" LANG=C LC_ALL=C
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.config" "$WORK/cwd"
export BREVANT_EMULATED_CARDS=0
printf '0:00:00, ON1\n' >"$WORK/one.txt"
# Another Qt program's history, to be left as it is.
printf '[FileDialog]\nlastVisited=file:///nonexistent-history\n' >"$HOME/.config/QtProject.conf"
cp "$HOME/.config/QtProject.conf" "$WORK/theirs.conf"
cd "$WORK/cwd"

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"
click_at page 11 196 60 38  # OPEN FILE
dialog=$(wait_window $pid "Open" 10) || fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$WORK/one.txt"
xdotool key Return
for _ in $(seq 50); do xdotool search --all --onlyvisible --pid $pid --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 0.5
click_at strip 239 319 70 30  # EXIT
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"

cmp -s "$HOME/.config/QtProject.conf" "$WORK/theirs.conf" ||
  fail "QtProject.conf was written: $(cat "$HOME/.config/QtProject.conf")"
left=$(cd "$HOME" && find . -mindepth 1 ! -name CARD0-INS.txt ! -path ./.config ! -path ./.config/QtProject.conf | sort)
[ -z "$left" ] || fail "the home folder holds more than the input log: $left"
[ "$(ls -A "$WORK/cwd")" = "lorimet.ini" ] || fail "the working folder holds: $(ls -A "$WORK/cwd")"
# And from scratch, nothing at all is made.
rm "$HOME/.config/QtProject.conf"
start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show again"
click_at page 11 196 60 38
dialog=$(wait_window $pid "Open" 10) || fail "the file dialog did not open again"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
for _ in $(seq 50); do xdotool search --all --onlyvisible --pid $pid --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
click_at strip 239 319 70 30
wait_exit $pid 10
[ ! -e "$HOME/.config/QtProject.conf" ] || fail "QtProject.conf was made: $(cat "$HOME/.config/QtProject.conf")"
echo "PASS"
