# Sourced by the service tests: a Debian 12 container (scripts/container-root)
# booted under a real systemd with systemd-nspawn, the two packages of this
# build installed in it. The test defines cannot() (fail in CI, else skip).
# After container_boot: `inside CMD...` runs CMD in the container; the
# container goes down at the test's end.

nspawn_pid=
leader=

# The root stays as built: every write goes to a tmpfs over it. NAME names
# the machine; the container shares the host's network.
container_boot() {  # NAME
  [ "$(id -u)" = 0 ] || cannot "systemd-nspawn needs root"
  local what root state
  for what in systemd-nspawn nsenter cpack dpkg-deb; do
    command -v "$what" >/dev/null || cannot "no $what"
  done
  root=${LORIMET_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lorimet}/container-root
  compgen -G "$root/.lorimet-root-*" >/dev/null || cannot "no container root at $root (scripts/deps builds it)"
  mkdir -p "$WORK/debs"
  cpack -G DEB --config "$LORIMET_BUILD_DIR/CPackConfig.cmake" -B "$WORK/debs" >"$WORK/cpack.log" 2>&1 ||
    fail "cpack: $(tail -n5 "$WORK/cpack.log")"
  trap 'container_down; _cleanup' EXIT
  systemd-nspawn -D "$root" --volatile=overlay --boot --register=no --keep-unit --console=pipe \
    -M "$1-$$" --bind-ro="$WORK/debs:/debs" >"$WORK/nspawn.log" 2>&1 </dev/null &
  nspawn_pid=$!
  for _ in $(seq 300); do
    # The child that became the container's systemd (nspawn forks helpers before it).
    leader=$( (ps -o pid=,comm= --ppid "$nspawn_pid" 2>/dev/null || true) | awk '$2 == "systemd" { print $1; exit }')
    [ -n "$leader" ] && break
    kill -0 "$nspawn_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$leader" ] || cannot "systemd-nspawn did not start the container: $(tail -n5 "$WORK/nspawn.log")"
  state=
  for _ in $(seq 600); do
    state=$(inside systemctl is-system-running 2>/dev/null || true)
    case $state in running | degraded) break ;; esac
    sleep 0.1
  done
  case $state in running | degraded) ;; *) cannot "the container did not boot ($state): $(tail -n5 "$WORK/nspawn.log")" ;; esac
  inside sh -c 'dpkg -i /debs/lorimet-tools_*.deb /debs/lorimet_*.deb' >"$WORK/dpkg.log" 2>&1 ||
    fail "the packages did not install: $(tail -n 10 "$WORK/dpkg.log")"
}

inside() { nsenter -t "$leader" -m -u -i -n -p -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C "$@"; }

container_down() {
  [ -n "$nspawn_pid" ] || return 0
  kill -TERM "$nspawn_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$nspawn_pid" 2>/dev/null; then
    [ -n "$leader" ] && kill -KILL "$leader" 2>/dev/null || true
    kill -KILL "$nspawn_pid" 2>/dev/null || true
  fi
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
}
