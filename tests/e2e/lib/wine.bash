# Shared by the tests of the Windows programs (wine_*.sh): they run under
# Wine in the Windows build's prefix, beside the Linux build's programs
# they are compared with. Usage: source this instead of common.bash.
# shellcheck disable=SC2034  # the variables are for the tests
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

WINE="$SRC/scripts/windows-wine"
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || skip "no Wine"
WIN_TOOLS="$TOOLS"
LINUX_TOOLS="${LORIMET_LINUX_BUILD_DIR:?}/src/tools"
for t in brevant-check brevant-run; do
  [ -f "$WIN_TOOLS/$t.exe" ] || fail "no $WIN_TOOLS/$t.exe"
  if [ ! -x "$LINUX_TOOLS/$t" ]; then
    # CI builds both; by hand the Windows build may be alone.
    [ "${CI:-}" = true ] && fail "no Linux $LINUX_TOOLS/$t to compare with"
    skip "no Linux $LINUX_TOOLS/$t to compare with"
  fi
done

# The Windows path of a path of ours (Wine's drive Z: is /).
winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# Locales for both worlds, made once into the build folder: Wine takes its
# locale from the C library's, which a bare machine has only for C.
own_locales() {
  export LOCPATH="$LORIMET_BUILD_DIR/locale"
  mkdir -p "$LOCPATH"
  local l
  for l in "$@"; do
    [ -f "$LOCPATH/$l.UTF-8/LC_TIME" ] && continue
    rm -rf "$LOCPATH/$l.UTF-8.new"
    localedef -i "$l" -f UTF-8 "$LOCPATH/$l.UTF-8.new" >/dev/null 2>&1 || true
    [ -f "$LOCPATH/$l.UTF-8.new/LC_TIME" ] || fail "localedef made no $l"
    mv -T "$LOCPATH/$l.UTF-8.new" "$LOCPATH/$l.UTF-8" 2>/dev/null || rm -rf "$LOCPATH/$l.UTF-8.new"
  done
}

# Fails unless every line of file $1 ends with CR LF.
expect_crlf() {
  if [ -s "$1" ] && LC_ALL=C grep -aqv $'\r$' "$1"; then fail "$2: a line without CR LF"; fi
  return 0
}
