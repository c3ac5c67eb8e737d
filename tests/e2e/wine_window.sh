#!/usr/bin/env bash
# brevant.exe, the window, under Wine on the emulated board, with a window
# manager and a tray host: it starts with the three start-up reports, opens
# the timer demo through the file dialog, runs it by timer with the board's
# reports in the same seconds as the Linux brevant-run's, goes into the tray
# and comes back with one click, and EXIT sends the all-off report last and
# writes lorimet.ini in CR LF lines. Screenshots of both pages land in the
# build folder (wine-window-*.png) for a person to look at.
source "$(dirname "$0")/lib/wine.bash"
WIN_BREVANT="$LORIMET_BUILD_DIR/src/brevant.exe"
[ -f "$WIN_BREVANT" ] || fail "no $WIN_BREVANT"
command -v trayer >/dev/null || skip "no trayer"
own_display wm

# A Wine server of its own, in a copy of the build's prefix: Wine's explorer,
# which holds the tray and passes the icon's clicks on, starts with the
# first program of a server and keeps the display it started on. The shared
# session's was started with none, and the icons it docks take no clicks.
"$WINE"  # the build's prefix, made if missing
cp -a --reflink=auto "${WINEPREFIX:-$LORIMET_BUILD_DIR/wineprefix}" "$WORK/prefix"
export WINEPREFIX="$WORK/prefix"
end_own_server() { "$WINE" --end-session; }
trap 'end_own_server; _cleanup' EXIT

export LANG=C.UTF-8 LC_ALL=C.UTF-8 BREVANT_EMULATED_CARDS=0
demo="$SRC/samples/timer-demo.txt"
shots="$LORIMET_BUILD_DIR/screenshots"
mkdir -p "$shots"

# Wine's start-up is slow on a busy machine: the waits are generous.
wait_named() {  # NAME [SECONDS]: the id of the first visible window so named
  local id
  for _ in $(seq $((${2:-60} * 10))); do
    id=$(xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
codes() { awk '$3 == "OUT" { print $5 }' "$1" | tr '\n' ' '; }  # each report's code
# Second by second from the first step's: "second reports last-outputs",
# as tests/e2e/wine_brevant_run.sh compares the tools.
# SKIP: the start-up reports of code 5 before the first step's.
seconds() {  # TRACE SKIP
  awk -v skip="$2" '$3 == "OUT" && $5 == "05" {
         n++; if (n <= skip) next
         s = int($1 / 1000000); if (n == skip + 1) s0 = s
         r = s - s0; c[r]++; last[r] = $6; if (r > m) m = r
       }
       END { for (i = 0; i <= m; i++) print i, c[i] + 0, last[i] }' "$1"
}

# A tray of fixed width, which takes the icon in without growing. One that
# grows as the icon docks races Wine's explorer: when the window manager's
# notice of the new size comes after explorer has copied the tray's windows,
# explorer keeps the old size (it ignores that notice), hit-tests the click
# into the tray's own window and never passes it on to the icon's owner.
start_bg trayer --edge top --align right --widthtype pixel --width 64 --height 32
for _ in $(seq 50); do xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break; sleep 0.1; done

BREVANT_EMULATED_TRACE="$WORK/w.trace" start_bg "$WINE" "$WIN_BREVANT" >w.out 2>w.err
pid=$!
win=$(wait_named Lorimet 90) || fail "the window did not show: $(cat w.err)"
for _ in $(seq 100); do [ "$(codes w.trace)" = "01 02 05 " ] && break; sleep 0.1; done
[ "$(codes w.trace)" = "01 02 05 " ] || fail "start-up: the board saw the reports '$(codes w.trace)'"

# Both pages as they first show, whole: the strip at the bottom included.
sleep 1
import -window "$win" "$shots/wine-window-sequencer.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
tab() { xdotool mousemove --window "$win" $(($1 * WIDTH / 351)) $((17 * HEIGHT / 359)) click 1; }
tab 110  # the Inputs page
sleep 1
import -window "$win" "$shots/wine-window-inputs.png"
tab 40   # back to the Sequencer page
sleep 0.5

# OPEN FILE, and the file's Windows path typed into the dialog.
click_at page 11 196 60 38
# Wine's file dialog has no title: the program's other large window.
dialog_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^brevant\.exe$' 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 300 ] && { echo "$w"; return 0; }
  done
  return 1
}
for _ in $(seq 300); do dialog=$(dialog_window) && break; sleep 0.1; done
[ -n "${dialog:-}" ] || fail "the file dialog did not open"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 1
# The name box holds "*.txt": cleared as a person would.
xdotool key End shift+Home BackSpace
xdotool type --delay 5 "$(winpath "$demo")"
xdotool key Return
for _ in $(seq 100); do dialog_window >/dev/null || break; sleep 0.1; done
dialog_window >/dev/null && fail "the file dialog did not close"
sleep 1

click_at page 163 196 60 38  # RUN BY TIMER
# The demo's last step is at 19 s; its blinking output 6 goes on after it.
for _ in $(seq 400); do
  [ "$(seconds w.trace 1 | awk '$1 >= 21' | wc -l)" -gt 0 ] && break
  sleep 0.1
done

# Into the tray by HIDE and back with one click on the icon.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((56 * WIDTH / 328)) $((334 * HEIGHT / 359)) click 1
until_true not mapped "$win" || fail "HIDE: the window did not leave the screen"
icon=""
for _ in $(seq 100); do
  # Wine's explorer.exe draws the icons of every program in the tray.
  for w in $(xdotool search --onlyvisible --class '^explorer\.exe$' 2>/dev/null); do
    docked "$w" || continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && { icon=$w; break; }
  done
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "HIDE: no icon in the tray"
xdotool mousemove --window "$icon" 7 8 sleep 0.3 click 1
for _ in $(seq 200); do mapped "$win" && break; sleep 0.1; done
mapped "$win" || fail "one click on the icon did not bring the window back"

click_at strip 239 319 70 30  # EXIT
wait_exit $pid 30
[ "$EXIT_CODE" = 1 ] || fail "exit code is $EXIT_CODE, not 1: $(cat w.err)"
# The trace is a text file: CR LF lines on Windows.
[ "$(tail -n1 w.trace | tr -d '\r' | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
  fail "the last report is not the all-off report: $(tail -n1 w.trace)"
# Two lines in CR LF: the poll interval, then the log folder.
[ "$(head -n1 lorimet.ini)" = $'1000\r' ] && [ "$(wc -l <lorimet.ini)" = 2 ] &&
  ! LC_ALL=C grep -aqv $'\r$' lorimet.ini || fail "lorimet.ini: $(od -c lorimet.ini | head)"

# The same run by the Linux brevant-run: the same reports in the same seconds.
mkdir linux  # away from the window's lorimet.ini
(cd linux && BREVANT_EMULATED_TRACE="$WORK/l.trace" "$LINUX_TOOLS/brevant-run" --by-timer "$demo" >../l.out 2>&1) ||
  fail "the Linux brevant-run failed: $(cat l.out)"
# A blink edge that meets a step's second or the closer may fall on either
# side of it, on either system: the same seconds with reports, and per
# second at most one report more or fewer.
paste -d'|' <(seconds l.trace 1 | awk '$1 <= 19') <(seconds w.trace 1 | awk '$1 <= 19') |
  awk -F'|' '{ split($1, l, " "); split($2, w, " "); d = l[2] - w[2]
               if (l[1] != w[1] || (l[2] > 0) != (w[2] > 0) || d > 1 || d < -1) bad = 1; print }
             END { exit bad }' >&2 ||
  fail "the window's run by timer differs from brevant-run's"
echo "PASS: screenshots in $shots"
