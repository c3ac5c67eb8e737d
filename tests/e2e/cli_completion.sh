#!/usr/bin/env bash
# The bash completion as installed: valid bash, and for each tool it offers
# exactly the options its --help lists, the card addresses after --card,
# files after the rest, and nothing after a time or a length.
source "$(dirname "$0")/lib/common.bash"

COMPLETION="$SRC/packaging/brevant.bash-completion"
bash -n "$COMPLETION" || fail "the completion is not valid bash"

# complete TOOL WORDS...: what the completion offers for the last word, sorted, one line.
complete_for() {
  bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _lorimet_tools "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' _ "$COMPLETION" "$@"
}

for tool in brevant-run brevant-check; do
  # Every long option at the start of a line of the help.
  want=$("$TOOLS/$tool" --help | grep -oE '^  (-h,)?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort | tr '\n' ' ')
  [ -n "$want" ] || fail "$tool --help lists no options"
  got=$(complete_for "$tool" --)
  [ "$got" = "$want" ] || fail "$tool: the completion offers '$got', --help lists '$want'"
  [ "$(complete_for "$tool" --ver)" = "--version " ] || fail "$tool: --ver does not complete to --version"
done
[ "$(complete_for brevant-run --card "")" = "0 1 2 3 " ] || fail "--card: not the addresses 0 to 3"
[ "$(complete_for brevant-check --timeline --for "")" = " " ] || fail "--for: offered something"

mkdir seqs && touch seqs/lamp.txt seqs/show.txt
[ "$(complete_for brevant-run --by-clock seqs/)" = "seqs/lamp.txt seqs/show.txt " ] ||
  fail "brevant-run: no sequence files after --by-clock"
[ "$(complete_for brevant-check --timeline --svg seqs/l)" = "seqs/lamp.txt " ] ||
  fail "brevant-check: no file after --svg"
echo "PASS"
