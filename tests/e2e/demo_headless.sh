#!/usr/bin/env bash
# scripts/demo without a display: every step of the sample as it fires, in
# file order, then where the sample's timeline picture is, and that it is.
source "$(dirname "$0")/lib/common.bash"

unset DISPLAY WAYLAND_DISPLAY
export TMPDIR="$WORK"
code=0; "$SRC/scripts/demo" >out.txt 2>err.txt </dev/null || code=$?
[ "$code" = 0 ] || fail "exit $code: $(cat out.txt err.txt)"
# timer-demo.txt's steps, numbered as brevant-check numbers them.
want=$("$TOOLS/brevant-check" "$SRC/samples/timer-demo.txt" | tail -n +2 | cut -d' ' -f1)
[ "$(grep -E '^[0-9-]+T[0-9:.]+ STEP ' out.txt | cut -d' ' -f3)" = "$want" ] ||
  fail "the steps shown are not the sample's, in order: $(cat out.txt)"
grep -qx "Steps Done: $(wc -l <<<"$want")" out.txt || fail "no last count: $(cat out.txt)"
picture=$(tail -n1 out.txt | sed -n 's/^demo: the timeline of timer-demo.txt, every output over the run, is in //p')
[ -n "$picture" ] || fail "the last line does not say where the picture is: $(tail -n1 out.txt)"
[ -s "$picture" ] && grep -q "<svg" "$picture" || fail "no picture at $picture"
rm -r "$(dirname "$picture")"
echo "PASS"
