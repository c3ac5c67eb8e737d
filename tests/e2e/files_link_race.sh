#!/usr/bin/env bash
# brevant-run as root writes its input log file ten times a second into a
# folder that anyone may write. Another user swaps, over and over, the name
# of brevant-run's own link to the log file with a link of theirs to a file
# of root's. Root's file is never written, and the log file still reaches
# its own place. Run as root with a user id of its own.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
[ "$(id -u)" = 0 ] || skip "not root: the race needs root and a second user"
command -v setpriv >/dev/null || skip "no setpriv"
uid=$((400000 + $$ % 100000))
[ -z "$(ps -o pid= -u "$uid" 2>/dev/null)" ] || skip "user id $uid is in use"
as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
# A python3 that the other user may run (root's own may be under /root).
py=
for candidate in "$(command -v python3 || true)" /usr/bin/python3; do
  [ -n "$candidate" ] && "${as_user[@]}" "$candidate" -c pass 2>/dev/null && { py=$candidate; break; }
done
[ -n "$py" ] || skip "no python3 that user id $uid may run, to swap names"

chmod 755 "$WORK"
# Exchanges two names as fast as it can for $3 seconds, at least once; prints how often.
cat >swap.py <<'EOF'
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
a, b = sys.argv[1].encode(), sys.argv[2].encode()
end, n = time.monotonic() + float(sys.argv[3]), 0
while n == 0 or time.monotonic() < end:
    if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
    n += 1
print(n)
EOF
chmod 644 swap.py
printf '12:00:00.5, ON1\r\n' >never.txt  # a fraction of a second: never fires
export BREVANT_EMULATED_CARDS=0         # its analog inputs change at every reading

race() {  # what, the log folder, the two names to swap; the victim is victim/
  local what=$1 folder=$2 a=$3 b=$4
  printf '100\r\n%s\r\n' "$folder" >lorimet.ini
  chmod 644 lorimet.ini
  rm -f mine/CARD0-INS.txt
  start_bg "$RUN" --by-clock never.txt >run.out 2>run.err
  local pid=$!
  for _ in $(seq 100); do [ -s mine/CARD0-INS.txt ] && break; sleep 0.05; done
  [ -s mine/CARD0-INS.txt ] || fail "$what: no log file in mine/: $(cat run.err)"
  local swaps
  swaps=$("${as_user[@]}" "$py" swap.py "$a" "$b" 4) || fail "$what: the swaps failed: $swaps"
  [ "$swaps" -gt 1000 ] || fail "$what: only $swaps swaps"
  cmp -s victim/important.conf victim.before || fail "$what: root's file was replaced: $(cat victim/important.conf)"
  cmp -s victim/CARD0-INS.txt victim.before || fail "$what: root's CARD0-INS.txt was replaced"
  [ "$(ls -A victim)" = "CARD0-INS.txt
important.conf" ] || fail "$what: victim/ holds $(ls -A victim)"
  # Where the names stand now, the log file is written again.
  rm mine/CARD0-INS.txt
  case $(readlink "$b") in "$WORK/mine"*) "${as_user[@]}" "$py" swap.py "$a" "$b" 0 >/dev/null ;; esac
  for _ in $(seq 100); do [ -s mine/CARD0-INS.txt ] && break; sleep 0.05; done
  [ -s mine/CARD0-INS.txt ] || fail "$what: the log file is no longer written after the race: $(ls -la shared mine)"
  kill -INT "$pid"
  wait_exit "$pid" 10
  [ "$EXIT_CODE" = 0 ] || fail "$what: exit code $EXIT_CODE: $(cat run.err)"
  [ "$(tr -d '\r' <mine/CARD0-INS.txt | wc -l)" = 9 ] || fail "$what: the log file is not nine lines"
  echo "$what: $swaps swaps, root's files unchanged"
}

# Root's folders and files, and a folder anyone may write (not sticky).
mkdir mine victim
mkdir -m 0777 shared
printf 'precious\n' >victim.before
cp victim.before victim/important.conf
cp victim.before victim/CARD0-INS.txt

# The log file is root's link, swapped with the other user's link.
ln -s "$WORK/mine/CARD0-INS.txt" shared/CARD0-INS.txt
"${as_user[@]}" ln -s "$WORK/victim/important.conf" shared/evil
race "the log file's link" "$WORK/shared" shared/CARD0-INS.txt shared/evil

echo PASS
