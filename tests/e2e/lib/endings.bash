# Shared by the endings_* tests: the signals that would end a program and
# what each must do, and a way to start a program that records how it
# ended (bash's $? cannot tell "killed by SIGSEGV" from "exit 139").
# Source after common.bash.

# Every signal whose default action ends the process, but KILL and STOP:
# stop = the closing path (brevant-run: exit 128 + its number), ignore =
# no effect at all.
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
