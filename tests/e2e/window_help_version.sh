#!/usr/bin/env bash
# brevant --help and --version are answered on stdout without a display and
# before the window, with exit 0; a lost stdout says so; other arguments
# still change nothing (startup.sh).
source "$(dirname "$0")/lib/common.bash"

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export BREVANT_EMULATED_CARDS=0 BREVANT_EMULATED_TRACE="$WORK/trace"
code() { local c=0; "$@" >out.txt 2>err.txt </dev/null || c=$?; echo "$c"; }

version=$("$TOOLS/brevant-run" --version | cut -d' ' -f2)
for args in "--version" "-platform nosuch --version" "--version --help"; do
  # shellcheck disable=SC2086
  [ "$(code "$BIN/brevant" $args)" = 0 ] || fail "'$args': exit not 0: $(cat err.txt)"
  grep -qx "brevant $version\( (git .*)\)\?" out.txt || fail "'$args' printed: $(cat out.txt)"
  [ ! -s err.txt ] || fail "'$args' wrote to stderr: $(cat err.txt)"
done
[ "$(code "$BIN/brevant" --help)" = 0 ] || fail "--help: exit not 0: $(cat err.txt)"
grep -q "^Usage: brevant" out.txt && grep -q -- "--version" out.txt || fail "--help printed: $(cat out.txt)"
[ ! -s err.txt ] || fail "--help wrote to stderr: $(cat err.txt)"
[ ! -e trace ] || fail "--help or --version touched the board: $(cat trace)"
[ ! -e lorimet.ini ] || fail "--help or --version wrote the settings"

for option in --help --version; do
  c=0; "$BIN/brevant" $option >/dev/full 2>err.txt || c=$?
  [ "$c" = 1 ] || fail "$option >/dev/full: exit $c, not 1"
  grep -q "^brevant: write error" err.txt || fail "$option >/dev/full said: $(cat err.txt)"
done
echo "PASS"
