#!/usr/bin/env bash
# brevant-run at the user's thread limit: the limit is filled up while a run
# by timer is under way, then the run is stopped. The closer gets no thread
# of its own; every output still goes off and the program ends as usual.
# RLIMIT_NPROC does not hold for root, so this runs as a user id of its own.
source "$(dirname "$0")/lib/common.bash"

RUN="$BIN/tools/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
[ "$(id -u)" = 0 ] || skip "not root: cannot run as a user id of its own"
command -v setpriv >/dev/null || skip "no setpriv"
command -v python3 >/dev/null || skip "no python3 to fill the thread limit"
# An id no process has, so nothing else counts against its limit.
uid=$((400000 + $$ % 100000))
[ -z "$(ps -o pid= -u "$uid" 2>/dev/null)" ] || skip "user id $uid is in use"
as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
"${as_user[@]}" test -x "$RUN" || skip "$RUN cannot be run by user id $uid"

limit=40
chmod 755 "$WORK"
mkdir "$WORK/u"
chown "$uid:$uid" "$WORK/u"
cd "$WORK/u"
printf '0:00:00, ON5\n0:01:00, OFF5\n' >program.txt
chmod 644 program.txt

# setpriv, env and bash each exec the next, so $! is the program itself.
start_bg "${as_user[@]}" env XDG_RUNTIME_DIR="$WORK/u/run" BREVANT_EMULATED_CARDS=0 \
  BREVANT_EMULATED_TRACE="$WORK/u/run.trace" bash -c \
  "mkdir -m 700 '$WORK/u/run' && ulimit -u $limit && exec '$RUN' --by-timer program.txt" >run.out 2>run.err
pid=$!
for _ in $(seq 200); do grep -q "Steps Done: 1" run.out 2>/dev/null && break; sleep 0.05; done
grep -q "Steps Done: 1" run.out || fail "the first step did not fire: $(cat run.out run.err)"

# Takes every thread the limit leaves, and at once any that comes free.
cat >filler.py <<'EOF'
import os, threading, time
full = False
while not os.path.exists("stop"):
    try:
        threading.Thread(target=time.sleep, args=(3600,), daemon=True).start()
    except RuntimeError:
        if not full:
            open("full", "w").close()
            full = True
EOF
chmod 644 filler.py
start_bg "${as_user[@]}" bash -c "ulimit -u $limit && exec python3 filler.py"
filler=$!
for _ in $(seq 200); do [ -e full ] && break; sleep 0.05; done
[ -e full ] || fail "the thread limit was not reached"

kill -TERM "$pid"
wait_exit "$pid" 20
touch stop
kill "$filler" 2>/dev/null || true
[ "$EXIT_CODE" = 143 ] || fail "stopped by SIGTERM at the limit: exit code $EXIT_CODE, stderr: $(cat run.err)"
[ "$(tail -n2 run.out)" = "Stopping...
Ready" ] || fail "last lines: $(cat run.out)"

# Output 5 on, then the closer's eight clearing reports and the closing report.
outs=$(grep " OUT " run.trace | cut -d' ' -f5-6)
[ "$(tail -n10 <<<"$outs" | head -n1)" = "05 10" ] || fail "output 5 was not on before the end: $outs"
# Outputs 1 to 4 go off with output 5 still on, then 5 to 8, then the closing report.
[ "$(tail -n9 <<<"$outs" | cut -d' ' -f2 | tr '\n' ' ')" = "10 10 10 10 00 00 00 00 00 " ] ||
  fail "the closer did not switch every output off: $outs"
echo "PASS"
