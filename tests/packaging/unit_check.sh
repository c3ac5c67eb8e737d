#!/usr/bin/env bash
# The service as installed: systemd-analyze verify finds nothing to say about an
# instance of it, and its offline security review stays at the level "SAFE".
# Usage: unit_check.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2

command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
[ -d /lib/systemd/system ] || { echo "SKIP: no systemd units on this machine"; exit 77; }

# Exposure on the scale systemd-analyze's threshold takes (ten times the score shown). 1.0 is the
# top of "SAFE": turning off any one of the sandbox's main options takes the unit over it.
threshold=10

rm -rf "$work"
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
units="$root/usr/lib/systemd/system"
unit="$units/brevant-run@.service"
[ -f "$unit" ] || { echo "FAIL: the install has no $unit" >&2; exit 1; }
[ -x "$root/usr/bin/brevant-run" ] || { echo "SKIP: brevant-run is not built yet"; exit 77; }
# The targets the unit is ordered against, from this machine, beside the installed unit.
cp -an /lib/systemd/system/. "$units/"

fail=0
# Documentation=man:brevant-run(1): verify asks man for the page, the one installed here.
out=$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" brevant-run@lamp.service 2>&1) || fail=1
# verify exits 0 on unknown keys and other warnings: any word about our unit is a fault.
if [ $fail = 1 ] || grep -q "brevant-run" <<<"$out"; then
  echo "FAIL: systemd-analyze verify:" >&2
  echo "$out" >&2
  exit 1
fi

out=$(systemd-analyze security --offline=yes --root="$root" --threshold=$threshold \
        brevant-run@lamp.service 2>&1) || fail=1
score=$(sed -n 's/.*Overall exposure level for brevant-run@lamp.service: \([0-9.]*\).*/\1/p' <<<"$out")
echo "exposure: ${score:-none} (threshold $(awk "BEGIN { print $threshold / 10 }"))"
if [ $fail = 1 ] || [ -z "$score" ]; then
  echo "FAIL: systemd-analyze security:" >&2
  echo "$out" >&2
  exit 1
fi

# The options the service cannot do without, and the ones the score does not weigh alone.
for line in "User=lorimet" "Group=lorimet" "WorkingDirectory=/var/lib/lorimet/%i" \
            "StateDirectory=lorimet/%i" "DeviceAllow=char-hidraw rw" "DevicePolicy=closed" \
            "Environment=HOME=/var/lib/lorimet/%i" "Restart=on-failure" \
            "SystemCallErrorNumber=EPERM"; do
  grep -qxF "$line" "$unit" || { echo "FAIL: the unit has no line '$line'" >&2; exit 1; }
done
grep -qE '^ExecStart=/usr/bin/brevant-run --by-clock --catch-up --wait-for-board --exit-on-loss \$BREVANT_RUN_OPTIONS sequence\.txt$' "$unit" ||
  { echo "FAIL: ExecStart does not run brevant-run --by-clock --catch-up --wait-for-board --exit-on-loss" >&2; exit 1; }
for line in "Type=notify" "Documentation=man:brevant-run(1)" "RestartPreventExitStatus=2"; do
  grep -qxF "$line" "$unit" || { echo "FAIL: the unit has no line '$line'" >&2; exit 1; }
done
grep -qE '^ExecStopPost=-/usr/bin/brevant-run .*--all-off$' "$unit" ||
  { echo "FAIL: ExecStopPost does not switch every output off" >&2; exit 1; }
echo "ok: the unit verifies clean and stays SAFE"
