#!/bin/sh
# The man pages read without a warning, by mandoc's strict check and by
# man (groff) as the reader sees them; every option of the programs' own
# usage is in its page.
# usage: check_man_pages.sh <source folder> <tarvel> <tarvel-clocksim>
set -eu
src=$1
fail() { echo "check_man_pages.sh: $*" >&2; exit 1; }
command -v mandoc >/dev/null || fail "mandoc is missing (scripts/install-deps.sh installs it)"
command -v man >/dev/null || fail "man is missing (scripts/install-deps.sh installs man-db)"

for page in "$src/docs/tarvel.1" "$src/docs/tarvel-clocksim.1"; do
  said=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint finds fault with $page:
$said"
  [ -z "$said" ] || fail "mandoc -Tlint finds fault with $page:
$said"
  said=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot read $page: $said"
  [ -z "$said" ] || fail "man --warnings finds fault with $page:
$said"
done

# Every option the programs name in their usage has its paragraph.
check_options() {  # <page> <usage text>
  for option in $(printf '%s\n' "$2" | grep -o -- '--[a-z][-a-z]*' | sort -u); do
    MANWIDTH=200 man -l "$1" 2>/dev/null | grep -q -- "^ *$option" ||
      fail "$(basename "$1") does not describe $option"
  done
}
check_options "$src/docs/tarvel.1" "$("$2" --help)"
check_options "$src/docs/tarvel-clocksim.1" "$("$3" --help)"
echo "check_man_pages.sh: both pages read cleanly and describe every option"
