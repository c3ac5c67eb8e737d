# Shared by the end-to-end tests: a fresh working folder and runtime
# folder per test, the programs, and waiting for windows.
set -euo pipefail

BIN="${LORIMET_BUILD_DIR:?}/src"
TOOLS="$BIN/tools"
SRC="${LORIMET_SOURCE_DIR:?}"
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$WORK"

_bg_pids=()
_cleanup() {
  for p in "${_bg_pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap _cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

need_display() {
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || skip "no X display"
}
need_wm() {
  need_display
  wmctrl -m >/dev/null 2>&1 || skip "no window manager"
}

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

press_return() { xdotool windowfocus --sync "$1" key Return 2>/dev/null || xdotool key --window "$1" Return; }
close_window() { wmctrl -i -c "$1"; }
