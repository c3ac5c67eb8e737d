#!/usr/bin/env bash
# The inputs as the board sends them, through hidapi: digital bits, both
# analog inputs and both counters reach the input log file; of two reports
# that come together, the newer one counts, and every report is read whole.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hid.bash"
start_board 0
printf '100\r\n%s\r\n' "$WORK/logs" >lorimet.ini
mkdir logs
printf '12:00:00.5, ON1\r\n' >never.txt  # a fraction of a second: never fires
start_bg umockdev-wrapper "$TOOLS/brevant-run" --by-clock never.txt >run.out 2>run.err
pid=$!
log=logs/CARD0-INS.txt
logged() { tr -d '\r' <"$log" 2>/dev/null | paste -sd' '; }
expect() {  # expect WHAT LINES: the log file holds LINES within 5 s
  for _ in $(seq 100); do [ "$(logged)" = "$2" ] && return 0; sleep 0.05; done
  fail "$1: the log file holds '$(logged)', expected '$2'"
}
# Lines: inputs 1 to 5, counter 1, counter 2, analog 1, analog 2.
# Digital byte: input 1 is bit 4, 2 bit 5, 3 bit 0, 4 bit 6, 5 bit 7.
while IFS='|' read -r what inputs want; do
  board inputs $inputs
  expect "$what" "$want"
done <<'EOF2'
inputs 1 and 3, counters over a byte|0x11 128 255 4660 256|1 0 1 0 0 4660 256 128 255
inputs 2, 4 and 5, counters at their ends|0xE0 0 1 65535 0|0 1 0 1 1 65535 0 0 1
bits 1 to 3 alone mean every input off|0x0E 7 9 1 2|0 0 0 0 0 1 2 7 9
two reports at once: the newer counts|0x11 1 2 3 4 0x80 250 251 513 1027|0 0 0 0 1 513 1027 250 251
EOF2
kill -0 "$pid" || fail "brevant-run ended: $(cat run.err)"
[ ! -s run.err ] || fail "stderr: $(cat run.err)"
echo "PASS"
