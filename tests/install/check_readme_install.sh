#!/bin/sh
# Runs the README's install lines without a package (the indented block
# under "### Without a package" of "## Installing")
# as a new user would, from the source folder, so that the README cannot
# drift from what works: only the build folder they name is moved to
# <scratch folder> (made afresh), "sudo " is dropped and the install goes to
# a temporary prefix. Then the build must have printed no warning and the
# installation must be complete.
# usage: check_readme_install.sh <source folder> <scratch folder>
set -eu
src=$(cd "$1" && pwd)
scratch=$2
readme="$src/README.md"
started=$(date +%s)

fail() { echo "check_readme_install.sh: $*" >&2; exit 1; }

lines=$(awk '
  /^##+ / { if (in_section) exit; in_section = ($0 == "### Without a package"); next }
  in_section && /^    / { print substr($0, 5); started = 1; next }
  in_section && started && NF { exit }
' "$readme")
[ -n "$lines" ] || fail "README.md has no indented block under \"### Without a package\""

# The build folder the lines name after -B, as a word of its own.
folder=$(printf '%s\n' "$lines" | sed -n 's/.* -B \([^ ]*\).*/\1/p' | head -n 1)
[ -n "$folder" ] || fail "the README's install lines name no build folder (-B):
$lines"
[ "$(printf '%s\n' "$lines" | grep -c '^\(sudo \)\{0,1\}cmake --install ')" -eq 1 ] ||
  fail "the README's install lines hold no single \"cmake --install\":
$lines"

existed_before=false
[ -e "$src/$folder" ] && existed_before=true
rm -rf "$scratch"
mkdir -p "$scratch"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-readme-install.XXXXXX")
trap 'rm -rf "$tmp" "$scratch"' EXIT
prefix="$tmp/prefix"
script="$tmp/install.sh"
log="$tmp/log"
# shellcheck disable=SC2016 # the lines to run name the variables
printf '%s\n' "$lines" |
  sed -e 's/^sudo //' \
      -e "s#\\([ =]\\)$folder\\( \\|\$\\)#\\1\"\$README_BUILD\"\\2#g" \
      -e 's#^\(cmake --install [^#]*[^# ]\)#\1 --prefix "$README_PREFIX"#' >"$script"
! grep -q sudo "$script" || fail "sudo is left in the lines to run:
$(cat "$script")"

# Through the shared compiler cache when there is one, and on two cores.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
if ! (cd "$src" && README_BUILD="$scratch" README_PREFIX="$prefix" sh -ex "$script") >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "the README's install lines failed (above, the end of what they printed)"
fi
if [ "$existed_before" = false ] && [ -e "$src/$folder" ]; then
  rm -rf "${src:?}/$folder"
  fail "the lines built in the source folder, not in the one given to them:
$(cat "$script")"
fi
if grep -B 8 -A 2 'warning:' "$log" >&2; then
  fail "the README's build printed the warnings above"
fi
"$(dirname "$0")/check_layout.sh" "$prefix"
echo "check_readme_install.sh: the README's install lines work ($(($(date +%s) - started)) s)"
