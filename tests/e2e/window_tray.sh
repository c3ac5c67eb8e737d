#!/usr/bin/env bash
# The notification area: with a tray host, minimising (title bar or HIDE)
# moves the window into the tray, the icon shows its hover text, and one
# click with any button brings the window back. When the tray host goes
# away meanwhile, the window comes back by itself; without a tray host the
# window stays minimised in the task bar. No maximise, ever. The end of the
# session closes the window even while it sits in the tray.
source "$(dirname "$0")/lib/common.bash"
own_display wm
command -v trayer >/dev/null || skip "no trayer"

export HOME="$WORK/home" LANG=C LC_ALL=C
mkdir -p "$HOME"
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"

start_bg trayer --edge top --align right --widthtype request --height 32
tray_host=$!
for _ in $(seq 50); do xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break; sleep 0.1; done

start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show"

has "$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)" MAXIMIZE && fail "the window can be maximised"
has "$(xprop -id "$win" WM_NORMAL_HINTS)" "minimum size" || fail "no fixed size"

in_task_list() { has "$(wmctrl -l)" "^0x0*$(printf '%x' "$win") "; }
is_tooltip() { has "$(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null)" TOOLTIP; }
# The icon: a small window of ours docked in the tray.
icon() {
  local w
  for w in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    is_tooltip "$w" && continue
    docked "$w" || continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && { echo "$w"; return 0; }
  done
  return 1
}

# Hide, hover, click back: once by the title bar with the left button, once
# by HIDE with the right one.
eval "$(xdotool getwindowgeometry --shell "$win")"
W=$WIDTH H=$HEIGHT
for way in titlebar hide; do
  if [ $way = titlebar ]; then
    xdotool windowminimize "$win"; button=1
  else
    xdotool mousemove --window "$win" $(( 56 * W / 328 )) $(( 334 * H / 359 )) click 1; button=3
  fi
  until_true not mapped "$win" || fail "$way: the window did not leave the screen"
  until_true icon >/dev/null || fail "$way: no icon in the tray"
  ic=$(icon)
  not in_task_list || fail "$way: the hidden window is still in the task list"

  # Hovering shows the icon's tooltip ("Tamsel": checked in the window tests).
  xdotool mousemove --window "$ic" 5 5 sleep 0.2 mousemove --window "$ic" 7 8
  tip() {
    local w
    for w in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do is_tooltip "$w" && return 0; done
    return 1
  }
  until_true tip || fail "$way: the icon shows no hover text"

  ic=$(icon) || fail "$way: the icon went away"
  xdotool mousemove --window "$ic" 7 8 click "$button"
  until_true mapped "$win" || fail "$way: one click did not bring the window back"
  until_true not icon || fail "$way: the icon stayed after the window came back"
  has "$(xprop -id "$win" _NET_WM_STATE)" HIDDEN && fail "$way: the window came back minimised"
done

# The session ends (SIGTERM) while the window sits in the tray: it closes
# as always (all-off report, settings) and the program ends.
xdotool windowminimize "$win"
until_true not mapped "$win" || fail "the window did not go into the tray"
kill -TERM $pid
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "SIGTERM in the tray: exit code is $EXIT_CODE, not 1"
[ "$(tail -n1 "$WORK/trace" | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "SIGTERM in the tray: the last report is not the all-off report"
[ -s lorimet.ini ] || fail "SIGTERM in the tray: the settings were not saved"

# The tray host goes away while the window sits in it: the window comes
# back by itself, in its normal state, and the icon is gone.
start_bg "$BIN/brevant"
pid=$!
win=$(wait_window $pid "Lorimet") || fail "main window did not show again"
xdotool windowminimize "$win"
until_true not mapped "$win" || fail "the window did not go into the tray again"
until_true icon >/dev/null || fail "no icon in the tray again"
kill "$tray_host"; wait "$tray_host" 2>/dev/null || true
until_true mapped "$win" || fail "the tray went away: the window did not come back"
has "$(xprop -id "$win" _NET_WM_STATE)" HIDDEN && fail "the tray went away: the window came back minimised"
until_true in_task_list || fail "the tray went away: the window is not in the task list"
until_true not icon any || fail "the tray went away: the icon is still shown"

# Without a tray host minimising leaves the window in the task bar.
xdotool windowminimize "$win"
sleep 0.5
has "$(xprop -id "$win" WM_STATE)" Iconic || fail "no tray: the window is not minimised"
in_task_list || fail "no tray: the minimised window is not in the task list"
wmctrl -i -a "$win"
until_true mapped "$win" || fail "no tray: the window did not come back from the task bar"

close_window "$win"
wait_exit $pid 10
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1"
echo "PASS"
