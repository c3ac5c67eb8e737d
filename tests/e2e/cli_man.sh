#!/usr/bin/env bash
# The man pages as built: man renders each without a warning, each is dated
# from the changelog, the programs' pages point to the formats' pages, and
# each tool's page explains every option and exit code its --help lists.
source "$(dirname "$0")/lib/common.bash"

command -v man >/dev/null || skip "no man"
MAN="$LORIMET_BUILD_DIR/src/tools/man"
# The newest changelog entry's date, as the pages carry it.
dated=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$SRC/packaging/debian/changelog" | head -n1)" +%F)
for entry in brevant.1 brevant-run.1 brevant-check.1 lorimet-sequence.5 lorimet.ini.5; do
  page=${entry%.*}
  gz="$MAN/$entry.gz"
  [ -f "$gz" ] || fail "no $gz"
  MANWIDTH=80 man -l -Tutf8 "$gz" >"$page.out" 2>"$page.err" </dev/null || fail "man -l $page: $(cat "$page.err")"
  # Off a terminal bold and underline are overstruck; hyphens (U+2010) and
  # minus signs (U+2212) are read as the plain ones a person types.
  sed 's/.\x08//g; s/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g' "$page.out" >"$page.txt"
  [ ! -s "$page.err" ] || fail "man -l $page warns: $(cat "$page.err")"
  grep -q "^NAME" "$page.txt" && grep -qE "^ +$page +- " "$page.txt" || fail "$entry: no NAME line"
  tail -n1 "$page.txt" | grep -q " $dated " || fail "$entry is not dated $dated: $(tail -n1 "$page.txt")"
done
# Each page's SEE ALSO: the pages of its kin.
see_also() { sed -n '/^SEE ALSO/,$p' "$1.txt" | tr -s ' \n' ' '; }
for pair in "brevant:lorimet-sequence(5) lorimet.ini(5)" "brevant-run:lorimet-sequence(5) lorimet.ini(5)" \
            "brevant-check:lorimet-sequence(5)" "lorimet-sequence:brevant(1) brevant-run(1) brevant-check(1)" \
            "lorimet.ini:brevant(1) brevant-run(1)"; do
  page=${pair%%:*}
  for ref in ${pair#*:}; do
    see_also "$page" | grep -qF "$ref" || fail "$page: SEE ALSO lacks $ref: $(see_also "$page")"
  done
done
for section in FILES ENVIRONMENT; do
  grep -q "^$section" brevant-run.txt || fail "brevant-run.1 has no $section section"
done
for name in lorimet.ini CARDn-INS.txt brevant.exe.cardn.lock BREVANT_EMULATED_CARDS BREVANT_RUN_OPTIONS; do
  grep -qF "$name" brevant-run.txt || fail "brevant-run.1 does not name $name"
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
