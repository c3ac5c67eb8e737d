#!/usr/bin/env bash
# The command lines of brevant-run and brevant-check as a Linux user meets
# them: --help and --version, options anywhere, --, usage errors naming the
# mistake, every exit code, messages that name the program, the file and
# the cause, and a sequence on standard input.
source "$(dirname "$0")/lib/common.bash"

RUN="$TOOLS/brevant-run"
CHECK="$TOOLS/brevant-check"
[ -x "$RUN" ] && [ -x "$CHECK" ] || fail "the tools are not built"
export BREVANT_EMULATED_CARDS=0

printf '0:00:00, ON1\n0:00:01, OFF1\n' >short.txt
cp short.txt ./-dash.txt
printf '25:00:00, ON1\n' >bad.txt
mkfifo fifo

# run EXPECTED_EXIT PROGRAM ARGS...: out and err hold its streams.
run() {
  local want=$1 rc=0
  shift
  "$@" >out 2>err </dev/null || rc=$?
  [ "$rc" = "$want" ] || fail "$*: exit code $rc, not $want; stderr: $(cat err)"
}

# --- Help and version: stdout, exit 0, wherever they stand --------------------------
for tool in "$RUN" "$CHECK"; do
  name=$(basename "$tool")
  for args in "--help" "-h" "--by-clock --help" "x.txt --help"; do
    # shellcheck disable=SC2086
    run 0 "$tool" $args
    [ ! -s err ] || fail "$name $args: stderr: $(cat err)"
    grep -q "^Usage: $name " out || fail "$name $args: no usage line"
    grep -q "^Exit status:" out || fail "$name $args: the exit codes are not listed"
    grep -q "^  2 *a usage error" out || fail "$name $args: exit code 2 is not explained"
  done
  run 0 "$tool" --version
  grep -Eqx "$name [0-9]+\.[0-9]+\.[0-9]+( \(git [0-9a-z.-]+\))?" out || fail "$name --version: '$(cat out)'"
done
run 0 "$RUN" --help
for code in 0 1 2 3 4 "128+N"; do
  grep -Eq "^  $(sed 's/+/\\+/' <<<"$code") " out || fail "brevant-run --help does not list exit code $code"
done

# --- Usage errors: exit 2, the mistake named, nothing on stdout --------------------
usage_errors=(
  "$RUN||--by-clock, --by-timer or --all-off is required"
  "$RUN|--by-timer|FILE is required"
  "$RUN|--by-day short.txt|--by-day"
  "$RUN|--by-clock --by-timer short.txt|--by-clock excludes --by-timer"
  "$RUN|--by-timer short.txt extra|extra"
  "$RUN|--card 4 --all-off|not a card address (0 to 3): '4'"
  "$RUN|--card|--card"
  "$RUN|--all-off short.txt|excludes"
  "$CHECK||FILE is required"
  "$CHECK|a.txt b.txt|b.txt"
  "$CHECK|--svg x.svg short.txt|--svg requires --timeline"
  "$CHECK|--timeline --for 0s short.txt|not a length: '0s'"
  "$CHECK|--bogus short.txt|--bogus"
)
for case in "${usage_errors[@]}"; do
  IFS='|' read -r tool args cause <<<"$case"
  name=$(basename "$tool")
  # shellcheck disable=SC2086
  run 2 "$tool" $args
  [ ! -s out ] || fail "$name $args: stdout: $(cat out)"
  grep -qF -- "$name: " err && grep -qF -- "$cause" err || fail "$name $args: '$cause' not named: $(cat err)"
  grep -q "^usage: $name " err || fail "$name $args: no usage line on stderr"
  grep -q "^Try '$name --help'" err || fail "$name $args: no pointer to --help"
done

# --- Files that cannot be read: the window's text, then program, file, cause --------
unreadable=(
  "missing.txt|No such file or directory"
  ".|Is a directory"
  "/dev/null|not a regular file"
)
for case in "${unreadable[@]}"; do
  IFS='|' read -r file cause <<<"$case"
  run 1 "$RUN" --by-timer "$file"
  [ "$(cat err)" = "Can't open file.
brevant-run: $file: $cause" ] || fail "brevant-run $file: stderr: $(cat err)"
  run 1 "$CHECK" "$file"
  [ "$(cat out)" = "Can't open file." ] || fail "brevant-check $file: stdout: $(cat out)"
  [ "$(cat err)" = "brevant-check: $file: $cause" ] || fail "brevant-check $file: stderr: $(cat err)"
done
# brevant-run waits for no writer: a pipe is not a regular file for it.
run 1 "$RUN" --by-timer fifo
grep -qx "brevant-run: fifo: not a regular file" err || fail "brevant-run fifo: $(cat err)"
# A file that loads with bad lines: its status line, then each bad line by
# the file's name and line number, for a journal's reader.
run 1 "$RUN" --by-timer bad.txt
[ "$(cat err)" = "Time Error at 25:00:00, ON1
brevant-run: bad.txt:1: Time Error" ] || fail "bad file: stderr: $(cat err)"

# --- No board, exit 3; with --card, which address ---------------------------------
BREVANT_EMULATED_CARDS="" run 3 "$RUN" --by-timer short.txt
grep -qx "Unable to locate a K8055 card on your system!" err || fail "no board: $(cat err)"
run 3 "$RUN" --card 2 --by-timer short.txt
[ "$(cat err)" = "Unable to locate a K8055 card on your system!
brevant-run: no K8055 board at address 2" ] || fail "--card 2: stderr: $(cat err)"

# --- Options anywhere, and -- before a file that looks like an option --------------
export BREVANT_EMULATED_TRACE="$WORK/trace"
run 0 "$RUN" short.txt --by-timer
[ "$(tail -n1 out)" = Ready ] || fail "file first: $(cat out)"
run 0 "$RUN" --card 0 --by-timer -- -dash.txt
[ "$(sed -n 1p out)" = "Steps Done: 0" ] || fail "-- -dash.txt: $(cat out)"
run 0 "$CHECK" -- -dash.txt
[ "$(head -n1 out)" = Ready ] || fail "brevant-check -- -dash.txt: $(cat out)"

# --- brevant-check -: standard input to its end ------------------------------------
want=$("$CHECK" short.txt)
rc=0; got=$(cat short.txt | "$CHECK" -) || rc=$?
[ "$rc" = 0 ] && [ "$got" = "$want" ] || fail "brevant-check - from a pipe: rc $rc, '$got'"
rc=0; got=$("$CHECK" - <short.txt) || rc=$?
[ "$rc" = 0 ] && [ "$got" = "$want" ] || fail "brevant-check - from a file: rc $rc, '$got'"
rc=0; got=$("$CHECK" - <bad.txt 2>/dev/null) || rc=$?
[ "$rc" = 1 ] && [ "$(head -n1 <<<"$got")" = "Time Error at 25:00:00, ON1" ] ||
  fail "brevant-check - with a bad file: rc $rc, '$got'"
# The writer is slow: the whole of it is read, not what had come so far.
rc=0; got=$({ echo "0:00:00, ON1"; sleep 0.3; echo "0:00:01, OFF1"; } | "$CHECK" -) || rc=$?
[ "$rc" = 0 ] && [ "$got" = "$want" ] || fail "brevant-check - from a slow pipe: rc $rc, '$got'"
rc=0; "$CHECK" --timeline - <short.txt >tl.out || rc=$?
[ "$rc" = 0 ] && grep -q " STEP 1 2 OFF 1$" tl.out || fail "brevant-check --timeline -: rc $rc"
echo "PASS"
