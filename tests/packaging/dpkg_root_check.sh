#!/usr/bin/env bash
# Installs both packages with dpkg into an empty root of our own (their maintainer scripts
# run outside a chroot, told the root by DPKG_ROOT), checks the service's user, then purges
# them and checks that nothing of theirs is left but that user and its group.
# Usage: dpkg_root_check.sh DEB_DIR WORK_DIR
set -euo pipefail
debs=$1 work=$2

command -v dpkg >/dev/null || { echo "SKIP: no dpkg"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "SKIP: dpkg installs files owned by root only as root"; exit 77; }
tools=$(ls "$debs"/lorimet-tools_*.deb 2>/dev/null) || { echo "FAIL: no lorimet-tools package in $debs" >&2; exit 1; }
desktop=$(ls "$debs"/lorimet_*.deb 2>/dev/null) || { echo "FAIL: no lorimet package in $debs" >&2; exit 1; }

rm -rf "$work"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The libraries and the programs the scripts call live on this machine, not in the root.
in_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --log="$work/dpkg.log" "$@" \
    >>"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; echo "FAIL: dpkg $*" >&2; exit 1; }
}
# Everything but dpkg's own records and the user database, which are meant to change.
listing() {
  (cd "$root" && find . ! -path './var/lib/dpkg*' ! -path './etc/passwd*' ! -path './etc/group*' \
    ! -path './etc/shadow*' ! -path './etc/gshadow*' ! -path './etc/.pwd.lock' | sort)
}
before=$(listing)

in_root -i "$tools" "$desktop"
for pkg in lorimet-tools lorimet; do
  status=$(dpkg --root="$root" -s "$pkg" 2>/dev/null | sed -n 's/^Status: //p')
  [ "$status" = "install ok installed" ] || { echo "FAIL: $pkg is '$status' after dpkg -i" >&2; exit 1; }
done
for path in /usr/bin/brevant /usr/lib/systemd/system/brevant-run@.service \
            /usr/lib/udev/rules.d/70-lorimet-k8055.rules /usr/share/doc/lorimet-tools/copyright; do
  [ -e "$root$path" ] || { echo "FAIL: $path is not in the root after dpkg -i" >&2; exit 1; }
done
if command -v systemd-sysusers >/dev/null; then
  grep -q '^lorimet:x:[0-9]*:[0-9]*:[^:]*:/var/lib/lorimet:/usr/sbin/nologin$' "$root/etc/passwd" ||
    { echo "FAIL: no system user lorimet in the root: $(cat "$root/etc/passwd" 2>&1)" >&2; exit 1; }
  grep -q '^lorimet:x:' "$root/etc/group" ||
    { echo "FAIL: no group lorimet in the root" >&2; exit 1; }
  uid=$(grep '^lorimet:' "$root/etc/passwd" | cut -d: -f3)
  [ "$uid" -lt 1000 ] || { echo "FAIL: lorimet has uid $uid, not a system uid" >&2; exit 1; }
else
  echo "note: no systemd-sysusers here; the user is made by adduser, which needs the real root"
fi

in_root --purge lorimet lorimet-tools
after=$(listing)
if [ "$before" != "$after" ]; then
  echo "FAIL: the purge left files behind:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
for pkg in lorimet-tools lorimet; do
  if dpkg --root="$root" -s "$pkg" 2>/dev/null | grep -q '^Status: install'; then
    echo "FAIL: $pkg is still installed after the purge" >&2
    exit 1
  fi
done
echo "ok: both packages install into $root and purge without a trace"
