#!/usr/bin/env bash
# The notification area while a file dialog is open: minimising the window,
# or the dialog by its own title bar, takes both away into the tray, and
# one click on the icon brings both back, again and again; the dialog still
# works afterwards. The same for the folder dialog.
source "$(dirname "$0")/lib/common.bash"
own_display wm
command -v trayer >/dev/null || skip "no trayer"

export HOME="$WORK/home" LANG=C LC_ALL=C
mkdir -p "$HOME"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

start_bg trayer --edge top --align right --widthtype request --height 32
for _ in $(seq 50); do xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break; sleep 0.1; done

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"
eval "$(xdotool getwindowgeometry --shell "$win")"
W=$WIDTH H=$HEIGHT

# A visible window of ours other than the main window: the dialog is big,
# the icon (docked in the tray) is small.
other_window() {  # big|small
  local w
  for w in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    has "$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null)" TOOLTIP && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$1" = small ]; then
      [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && docked "$w" && { echo "$w"; return 0; }
    else
      [ "$WIDTH" -gt 200 ] && { echo "$w"; return 0; }
    fi
  done
  return 1
}
icon() { other_window small; }

# Into the tray and back: by the window's title bar and by the dialog's,
# each twice, as a round trip can change what the window manager does.
round_trips() {  # the dialog's name
  local dialog=$1 target way
  for way in window dialog window dialog; do
    [ $way = window ] && target=$win || target=$dialog
    xdotool windowminimize "$target"
    until_true not mapped "$win" || fail "$way: the window did not leave the screen"
    until_true not mapped "$dialog" || fail "$way: the dialog stayed on the screen"
    until_true icon >/dev/null || fail "$way: no icon in the tray"
    xdotool mousemove --window "$(icon)" 7 8 click 1
    until_true mapped "$win" || fail "$way: one click did not bring the window back"
    until_true mapped "$dialog" || fail "$way: one click did not bring the dialog back"
    until_true not icon || fail "$way: the icon stayed after the window came back"
    sleep 0.3
  done
}

# The open-file dialog, then a file chosen in it after the round trips.
printf '0:00:00, ON1\n0:00:01, OFF1\n' >"$WORK/prog.txt"
click_at page 11 196 60 38  # OPEN FILE
until_true other_window big >/dev/null || fail "the file dialog did not open"
dialog=$(other_window big)
[ "$(xdotool getwindowname "$dialog")" = Open ] || fail "not the file dialog: $(xdotool getwindowname "$dialog")"
round_trips "$dialog"
# The keyboard goes to the dialog once the window manager has settled.
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
xdotool windowactivate "$dialog" 2>/dev/null || true
until_true active "$dialog" || fail "the dialog that came back does not take the keyboard"
sleep 0.3
# The name field still holds "*.txt", no longer selected: replace it.
xdotool key ctrl+a
xdotool type --delay 2 "$WORK/prog.txt"
xdotool key Return
until_true not mapped "$dialog" || fail "the file dialog did not take the file after the round trips"
sleep 0.3
click_at page 163 196 60 38  # RUN BY TIMER
for _ in $(seq 50); do grep -q " OUT 00 05 01 " "$WORK/trace" && break; sleep 0.1; done
grep -q " OUT 00 05 01 " "$WORK/trace" || fail "the program chosen after the round trips did not run"
sleep 1.5  # the run ends

# The folder dialog, on the Inputs page; cancelled by its close box.
xdotool mousemove --window "$win" $(( 100 * W / 328 )) $(( 18 * H / 359 )) click 1
sleep 0.3
click_at page 110 205 124 24  # Input Logging Path
until_true other_window big >/dev/null || fail "the folder dialog did not open"
dialog=$(other_window big)
[ "$(xdotool getwindowname "$dialog")" != Open ] || fail "the file dialog, not the folder dialog"
round_trips "$dialog"
close_window "$dialog"
until_true not mapped "$dialog" || fail "the folder dialog did not close"

close_window "$win"
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"
last_out=$(grep " OUT " "$WORK/trace" | tail -n1 | cut -d' ' -f3-)
[ "$last_out" = "OUT 00 05 00 00 00 00 00 10 10" ] || fail "the last output report is not all off: $last_out"
echo "PASS"
