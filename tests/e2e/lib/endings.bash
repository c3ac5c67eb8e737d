# Shared by the endings_* tests: the signals that would end a program and
# what each must do, and a way to start a program that records how it
# ended (bash's $? cannot tell "killed by SIGSEGV" from "exit 139").
# Source after common.bash.
# shellcheck disable=SC2034  # the variables are for the tests

# Every signal whose default action ends the process, but KILL and STOP:
# stop = the closing path (brevant-run: exit 128 + its number), ignore =
# no effect at all.
# shellcheck disable=SC2034  # read by the tests that source this
ENDING_SIGNALS="
INT stop
TERM stop
HUP stop
QUIT stop
USR1 stop
USR2 stop
ALRM stop
VTALRM stop
PROF stop
XCPU stop
IO stop
PWR stop
STKFLT stop
RTMIN stop
RTMIN+1 stop
RTMAX-1 stop
RTMAX stop
PIPE ignore
XFSZ ignore
"
# Crashes: the all-off report last, and the process still dies of its signal.
# shellcheck disable=SC2034  # read by the tests that source this
CRASH_SIGNALS="ABRT SEGV BUS FPE ILL TRAP SYS"

signum() { kill -l "$1"; }
ulimit -c 0  # no core files from the crash cases

# start_watched NAME PROGRAM ARGS...: runs PROGRAM in the background; once
# it ends, $WORK/NAME.status holds "exit N" or "signal N". Sets WATCHED_PID
# to the program's own pid.
start_watched() {
  local name=$1
  shift
  rm -f "$WORK/$name.pid" "$WORK/$name.status"
  perl -e '
    my $base = shift;
    my $pid = fork // die "fork: $!";
    if ($pid == 0) { exec { $ARGV[0] } @ARGV; exit 127 }
    open my $f, ">", "$base.pid.new" or die; print $f "$pid\n"; close $f;
    rename "$base.pid.new", "$base.pid";
    waitpid($pid, 0);
    my $s = $?;
    open $f, ">", "$base.status.new" or die;
    print $f (($s & 127) ? "signal " . ($s & 127) : "exit " . ($s >> 8)), "\n"; close $f;
    rename "$base.status.new", "$base.status";
  ' "$WORK/$name" "$@" &
  _bg_pids+=($!)
  for _ in $(seq 200); do [ -s "$WORK/$name.pid" ] && break; sleep 0.02; done
  WATCHED_PID=$(cat "$WORK/$name.pid")
  _bg_pids+=("$WATCHED_PID")
}

# wait_status NAME LIMIT: prints how NAME ended, or "timeout".
wait_status() {
  local name=$1 limit=${2:-10}
  for _ in $(seq $((limit * 20))); do
    [ -s "$WORK/$name.status" ] && { cat "$WORK/$name.status"; return 0; }
    sleep 0.05
  done
  echo timeout
}

# Byte 2 of every output report in trace $1, one per line.
trace_outs() { grep " OUT " "$1" | cut -d' ' -f6 || true; }

# wait_for COMMAND...: up to 10 s for COMMAND to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
  return 1
}

# window_run_by_timer NAME FILE: starts the window in $WORK/NAME (its own
# runtime folder, the board's trace in $WORK/NAME/trace), opens FILE
# through the file dialog and presses RUN BY TIMER. Sets pid and win.
window_run_by_timer() {
  local name=$1 file=$2 dir=$WORK/$1 dialog
  mkdir -p "$dir/run" && chmod 700 "$dir/run"
  cd "$dir" || fail "$name: no folder $dir"
  XDG_RUNTIME_DIR="$dir/run" BREVANT_EMULATED_TRACE="$dir/trace" start_watched "$name" "$BIN/brevant" \
    >"$dir/out" 2>"$dir/err"
  cd "$WORK" || fail "no folder $WORK"
  pid=$WATCHED_PID
  # shellcheck disable=SC2034  # read by the tests that call this
  win=$(wait_window "$pid" Lorimet) || fail "$name: no window"
  click_at page 11 196 60 38  # OPEN FILE
  dialog=$(wait_window "$pid" Open 10) || fail "$name: the file dialog did not open"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 2 "$file"
  xdotool key Return
  for _ in $(seq 50); do xdotool search --all --onlyvisible --pid "$pid" --name '^Open$' >/dev/null 2>&1 || break; sleep 0.1; done
  sleep 0.5  # the window takes clicks again once the load is done
  click_at page 163 196 60 38  # RUN BY TIMER
}

# last_report_all_off NAME: fails unless the board's last report in
# $WORK/NAME/trace is the all-off report.
last_report_all_off() {
  [ "$(grep " OUT " "$WORK/$1/trace" | tail -n1 | cut -d' ' -f2-)" = "0 OUT 00 05 00 00 00 00 00 10 10" ] ||
    fail "$1: the last report is not the all-off report: $(tail -n2 "$WORK/$1/trace")"
}
