#!/usr/bin/env bash
# The window saves lorimet.ini at closing as the user shaped it: its
# permissions kept, a link to it kept (the file it names rewritten), and a
# poisoned folder line never saved back.
source "$(dirname "$0")/lib/common.bash"
own_display wm

export HOME="$WORK/home" LANG=C LC_ALL=C BREVANT_EMULATED_CARDS=0
mkdir -p "$HOME" "$WORK/logs"
shm=$(mktemp -d /dev/shm/lorimet-e2e.XXXXXX 2>/dev/null || mktemp -d "$WORK/elsewhere.XXXXXX")
trap '_cleanup; rm -rf "$shm"' EXIT
echo precious >"$WORK/victim.txt"
stored=$(printf '300\r\n%s\r\n' "$WORK/logs" | od -An -c | tr -s ' ')
defaults=$(printf '1000\r\n%s\r\n' "$HOME" | od -An -c | tr -s ' ')
shape() {  # kind: lorimet.ini in the current folder
  case $1 in
    private) printf '300\r\n%s\r\n' "$WORK/logs" >lorimet.ini && chmod 600 lorimet.ini ;;
    link)
      printf '300\r\n%s\r\n' "$WORK/logs" >"$shm/real.ini"
      chmod 640 "$shm/real.ini"
      ln -s "$shm/real.ini" lorimet.ini
      ;;
    nul) printf '300\r\n%s/victim.txt\0/x\r\n' "$WORK" >lorimet.ini ;;
  esac
}
# kind: the file as it must be after closing.
check_saved() {
  case $1 in
    private)
      [ "$(stat -c %a lorimet.ini)" = 600 ] || fail "private: mode $(stat -c %a lorimet.ini)"
      [ "$(od -An -c lorimet.ini | tr -s ' ')" = "$stored" ] || fail "private: $(od -c lorimet.ini)"
      ;;
    link)
      [ -L lorimet.ini ] || fail "link: lorimet.ini is no longer a link"
      [ "$(stat -c %a "$shm/real.ini")" = 640 ] || fail "link: mode $(stat -c %a "$shm/real.ini")"
      [ "$(od -An -c "$shm/real.ini" | tr -s ' ')" = "$stored" ] || fail "link: $(od -c "$shm/real.ini")"
      [ "$(ls -A "$shm")" = real.ini ] || fail "link: left beside the file: $(ls -A "$shm")"
      ;;
    nul)
      [ "$(od -An -c lorimet.ini | tr -s ' ')" = "$defaults" ] || fail "nul: saved $(od -c lorimet.ini)"
      [ "$(cat "$WORK/victim.txt")" = precious ] || fail "nul: victim.txt was written"
      [ -f "$HOME/CARD0-INS.txt" ] || fail "nul: no log file in the default folder"
      ;;
  esac
}

for kind in private link nul; do
  mkdir "$WORK/win-$kind"
  cd "$WORK/win-$kind"
  shape "$kind"
  start_bg "$BIN/brevant"
  pid=$!
  win=$(wait_window $pid "Lorimet" 20) || fail "$kind: the window did not show"
  sleep 0.5  # a poll or two of the log file
  close_window "$win"
  wait_exit $pid 10
  [ "$EXIT_CODE" = 1 ] || fail "$kind: exit code $EXIT_CODE"
  check_saved "$kind"
  [ "$(ls -A)" = lorimet.ini ] || fail "$kind: left in the working folder: $(ls -A)"
  echo "$kind: saved as shaped"
done
echo PASS
