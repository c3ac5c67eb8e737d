#!/usr/bin/env bash
# The man pages as built: man renders each without a warning, and each
# tool's page explains every option and exit code its --help lists.
source "$(dirname "$0")/lib/common.bash"

command -v man >/dev/null || skip "no man"
MAN="$LORIMET_BUILD_DIR/src/tools/man"
for page in brevant brevant-run brevant-check; do
  gz="$MAN/$page.1.gz"
  [ -f "$gz" ] || fail "no $gz"
  MANWIDTH=80 man -l -Tutf8 "$gz" >"$page.out" 2>"$page.err" </dev/null || fail "man -l $page: $(cat "$page.err")"
  # Off a terminal bold and underline are overstruck; hyphens (U+2010) and
  # minus signs (U+2212) are read as the plain ones a person types.
  sed 's/.\x08//g; s/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g' "$page.out" >"$page.txt"
  [ ! -s "$page.err" ] || fail "man -l $page warns: $(cat "$page.err")"
  grep -q "^NAME" "$page.txt" && grep -qE "^ +$page +- " "$page.txt" || fail "$page.1: no NAME line"
done
for tool in brevant-run brevant-check; do
  for option in $("$TOOLS/$tool" --help | grep -oE '^  (-h,)?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qE -- "^ {7}(-h, )?$option( |$)" "$tool.txt" || fail "$tool.1 does not explain $option"
  done
  for code in $("$TOOLS/$tool" --help | sed -n '/^Exit status:/,$p' | grep -oE '^  [0-9N+]+'); do
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$tool.txt" | grep -qE "^ {7}$(sed 's/+/\\+/' <<<"$code") " ||
      fail "$tool.1 does not explain exit code $code"
  done
done
echo "PASS"
