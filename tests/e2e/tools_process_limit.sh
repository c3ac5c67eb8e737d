#!/usr/bin/env bash
# brevant-run and brevant-check under a process limit too low for their
# threads (ulimit -u 1 to 6): a clear line and exit 1, never an abort.
# RLIMIT_NPROC does not hold for root, so this runs as a user id of its own.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
CHECK="$TOOLS/brevant-check"
[ "$(id -u)" = 0 ] || skip "not root: cannot run as a user id of its own"
command -v setpriv >/dev/null || skip "no setpriv"
# An id no process has, so nothing else counts against its limit.
uid=$((500000 + $$ % 100000))
[ -z "$(ps -o pid= -u "$uid" 2>/dev/null)" ] || skip "user id $uid is in use"
as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
"${as_user[@]}" test -x "$RUN" || skip "$RUN cannot be run by user id $uid"

chmod 755 "$WORK"
mkdir "$WORK/u"
chown "$uid:$uid" "$WORK/u"
cd "$WORK/u"
printf '0:00:00, ON5\n0:00:01, OFF5\n' >program.txt
chmod 644 program.txt

failed_runs=0
for limit in 1 2 3 4 5 6; do
  for tool in run check; do
    if [ $tool = run ]; then cmd="'$RUN' --by-timer program.txt"; else cmd="'$CHECK' --timeline program.txt"; fi
    rm -rf run && mkdir -m 700 run && chown "$uid:$uid" run
    set +e
    # A program that hangs at the limit fails here, never holds up the suite.
    timeout -s KILL 30 "${as_user[@]}" env XDG_RUNTIME_DIR="$WORK/u/run" BREVANT_EMULATED_CARDS=0 \
      BREVANT_EMULATED_TRACE="$WORK/u/run/trace" bash -c "ulimit -u $limit && exec $cmd" >out 2>err
    code=$?
    set -e
    case $code in
      0) ;;
      1)
        grep -q "^brevant-$tool: cannot start a thread: .*process limit, ulimit -u" err ||
          fail "$tool at limit $limit: exit 1 without a clear line: $(cat err)"
        ! grep -q "terminate called" err || fail "$tool at limit $limit: $(cat err)"
        [ $tool = run ] && failed_runs=$((failed_runs + 1))
        ;;
      137) fail "$tool at limit $limit: hung (killed after 30 s): $(cat out err)" ;;
      *) fail "$tool at limit $limit: exit code $code: $(cat err)" ;;
    esac
    # Whatever happened, no output was left on.
    if [ -s run/trace ] && grep -q " OUT " run/trace; then
      [ "$(grep " OUT " run/trace | tail -n1 | cut -d" " -f6)" = 00 ] ||
        fail "$tool at limit $limit: an output left on: $(cat run/trace)"
    fi
  done
done
# One process and no thread to spare cannot run.
[ $failed_runs -ge 1 ] || fail "brevant-run ran at every limit from 1"
echo "PASS"
