#!/usr/bin/env bash
# "/?" gives the help on Windows, as every Windows command does: alone or
# beside other arguments, on stdout, with exit 0, the same text as --help.
source "$(dirname "$0")/lib/wine.bash"

printf '18:00,ON1\n' >a.txt
for tool in brevant-check brevant-run; do
  "$LINUX_TOOLS/$tool" --help >want.out
  for args in "/?" "a.txt /?" "/? --by-timer a.txt"; do
    rc=0
    # shellcheck disable=SC2086  # the arguments as words
    "$WINE" "$WIN_TOOLS/$tool.exe" $args >w.out 2>w.err || rc=$?
    [ "$rc" = 0 ] || fail "$tool $args: exit $rc: $(cat w.err)"
    [ -s w.err ] && fail "$tool $args: wrote to stderr: $(cat w.err)"
    tr -d '\r' <w.out | cmp -s - want.out || { diff -u want.out <(tr -d '\r' <w.out) >&2 || true; fail "$tool $args: not the help"; }
    echo "$tool $args: the help"
  done
done
