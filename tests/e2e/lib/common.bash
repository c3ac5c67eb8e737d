# Shared by the end-to-end tests: a fresh working folder and runtime
# folder per test, the programs, an X server per test, waiting for windows.
# Usage: source this, then own_display [wm] [tray] before starting a window.
# Keys: xdotool sends a key to the focused window through XTEST; if that
# window closes on the key press, the release fails and the key stays down
# on the server. Type into dialogs only on this test's own display, and
# close message boxes with dismiss_box.
# shellcheck disable=SC2034,SC2154  # variables for, and $win from, the tests
set -euo pipefail

BIN="${LORIMET_BUILD_DIR:?}/src"
TOOLS="$BIN/tools"
SRC="${LORIMET_SOURCE_DIR:?}"
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$WORK"

_bg_pids=()
# Ends every helper: TERM first, so an X server removes its lock file and
# socket (a server killed outright leaves a stale lock that two servers
# starting together can both claim), then KILL whatever is left.
_cleanup_helpers() {
  local p
  for p in "${_bg_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 40); do
    local alive=0
    for p in "${_bg_pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.05
  done
  for p in "${_bg_pids[@]}"; do
    { kill -9 "$p" && wait "$p"; } 2>/dev/null || true
  done
  _bg_pids=()
}
_cleanup() {
  _cleanup_helpers
  rm -rf "$WORK"
}
trap _cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# Gives this test an X server of its own (and a window manager with "wm",
# a tray host with "tray"), so tests on one machine never share focus,
# keyboard state or a tray: scripts/x-server, which retries a failed start.
# Its pid is the first of _bg_pids; ending it ends the server.
own_display() {
  command -v Xvfb >/dev/null || skip "no Xvfb"
  : >"$WORK/display"
  "$SRC/scripts/x-server" "$@" >"$WORK/display" 2>"$WORK/x-server.log" &
  local server=$!
  _bg_pids+=("$server")
  for _ in $(seq 1200); do
    [ -s "$WORK/display" ] || ! kill -0 $server 2>/dev/null && break
    sleep 0.05
  done
  [ -s "$WORK/display" ] || fail "no X server: $(cat "$WORK/x-server.log")"
  DISPLAY=$(head -n1 "$WORK/display")
  export DISPLAY
}
need_display() { own_display; }
need_wm() { own_display wm; }

# Starts a program in the background; its pid is in $! as usual.
start_bg() {
  "$@" &
  _bg_pids+=($!)
}

# Prints the id of the first visible window of process $1 named $2, within $3 s.
wait_window() {
  local pid=$1 name=$2 limit=${3:-20} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${name}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits for process $1 to end within $2 s; its exit code lands in $EXIT_CODE
# ("timeout" when it did not end). Not in a subshell: only the parent can wait.
wait_exit() {
  local pid=$1 limit=${2:-10}
  EXIT_CODE=timeout
  for _ in $(seq $((limit * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      EXIT_CODE=0; wait "$pid" || EXIT_CODE=$?
      return 0
    fi
    sleep 0.05
  done
}

# A control's designed place x y, as a place in the design of the window
# $win: "page" controls sit on a tab page, "group" ones in the Outputs box
# of the Sequencer page, "strip" ones on the window itself.
# Sets PLACE_X, PLACE_Y and the window's WIDTH and HEIGHT now, which callers
# keep local: the layout scales with the font, as the window does.
_place() {  # where x y
  local x=$2 y=$3
  case $1 in
    page) x=$((x + 10)); y=$((y + 29)) ;;
    group) x=$((x + 19)); y=$((y + 38)) ;;
  esac
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(WIDTH|HEIGHT)=')"
  PLACE_X=$x PLACE_Y=$y
}
# Points at the middle of a control of $win by its designed place x y w h;
# a little above the middle, as Qt's tab bar is lower than the design's.
point_at() {  # where x y w h
  local PLACE_X PLACE_Y WIDTH HEIGHT
  _place "$1" "$2" "$3"
  xdotool mousemove --window "$win" $(((PLACE_X + $4 / 2) * WIDTH / 328)) $(((PLACE_Y + $5 / 2 - 6) * HEIGHT / 359))
}
# How many pixels of a control of $win, placed as for point_at with two
# design pixels around it, show an output light's on colour (light green).
green_pixels() {  # where x y w h
  local PLACE_X PLACE_Y WIDTH HEIGHT
  _place "$1" "$2" "$3"
  local left=$(((PLACE_X - 2) * WIDTH / 328)) top=$(((PLACE_Y - 8) * HEIGHT / 359))
  local w=$((($4 + 4) * WIDTH / 328)) h=$((($5 + 4) * HEIGHT / 359))
  import -window "$win" -crop "${w}x${h}+${left}+${top}" -depth 8 txt:- 2>/dev/null | grep -ci '#90EE90' || true
}
# Output N's light on the Sequencer page shows on.
light_on() {  # N
  local i=$(($1 - 1))
  [ "$(green_pixels group $((23 + (i / 4) * 144)) $((23 + 31 * (i % 4))) 48 13)" -gt 20 ]
}
click_at() {  # where x y w h [button]
  point_at "$1" "$2" "$3" "$4" "$5"
  xdotool click "${6:-1}"
}

# Whole outputs, not pipes into grep -q: an early grep would fail the pipe.
has() { grep -qi -- "$2" <<<"$1"; }
mapped() { has "$(xwininfo -id "$1" 2>/dev/null)" IsViewable; }
# Docked: the tray host has taken the window in. Until then it can still
# move, and a pointer put over it would miss it afterwards.
docked() { ! has "$(xwininfo -tree -id "$1" 2>/dev/null)" "Parent window id: .*(the root window)"; }
# Runs a check until it holds, for up to 5 s.
until_true() { for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done; return 1; }
not() { ! "$@"; }

# The output byte of every report of $WORK/trace since the three start-up ones.
outs_since_start() { grep " OUT " "$WORK/trace" | cut -d' ' -f6 | tail -n +4 | tr '\n' ' ' || true; }
expect_outs() {  # what, the bytes since start-up
  for _ in $(seq 50); do [ "$(outs_since_start)" = "$2" ] && return 0; sleep 0.1; done
  fail "$1: the board saw '$(outs_since_start)', not '$2'"
}

# Dismisses a message box as a person would with its close button; this
# does not depend on which window has the keyboard focus, so tests on one
# display do not disturb each other.
dismiss_box() { wmctrl -i -c "$1"; }
close_window() { wmctrl -i -c "$1"; }
