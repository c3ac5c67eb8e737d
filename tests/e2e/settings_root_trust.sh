#!/usr/bin/env bash
# brevant-run as root takes lorimet.ini only when root owns it and neither
# group nor others may write it, as ssh takes its configuration. A file
# that another user planted, or one that anyone may change, gives both
# defaults (the log file in root's home, not in the folder the file names)
# and a line on stderr saying why.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
[ -x "$RUN" ] || fail "no $RUN"
[ "$(id -u)" = 0 ] || skip "not root: only root refuses another user's settings file"
uid=$((400000 + $$ % 100000))

chmod 755 "$WORK"
mkdir home chosen here
export HOME="$WORK/home" BREVANT_EMULATED_CARDS=0
printf '0:00:00, ON1\n0:00:01, OFF1\n' >program.txt  # by timer: over within seconds

run_with() {  # what, the file's owner, its mode, the folder of the log file, stderr
  local what=$1 expected_folder=$4 expected_err=$5
  rm -f home/CARD0-INS.txt chosen/CARD0-INS.txt
  printf '200\r\n%s\r\n' "$WORK/chosen" >here/lorimet.ini
  chown "$2:$2" here/lorimet.ini
  chmod "$3" here/lorimet.ini
  (cd here && "$RUN" --by-timer ../program.txt >../run.out 2>../run.err) ||
    fail "$what: exit code $?: $(cat run.err)"
  [ "$(cat run.err)" = "$expected_err" ] || fail "$what: stderr '$(cat run.err)', not '$expected_err'"
  [ -s "$expected_folder/CARD0-INS.txt" ] || fail "$what: no log file in $expected_folder"
  local other=chosen
  [ "$expected_folder" = chosen ] && other=home
  [ ! -e "$other/CARD0-INS.txt" ] || fail "$what: a log file in $other as well"
}

run_with "root's, 0644" 0 644 chosen ""
run_with "root's, 0600" 0 600 chosen ""
run_with "planted by another user" "$uid" 644 home \
  "brevant-run: lorimet.ini: not owned by root, so the defaults apply"
run_with "root's, 0666" 0 666 home \
  "brevant-run: lorimet.ini: writable by group or others, so the defaults apply"
run_with "root's, 0620" 0 620 home \
  "brevant-run: lorimet.ini: writable by group or others, so the defaults apply"
echo PASS
