#!/usr/bin/env bash
# Every C++ file of the project keeps to .clang-format. Names the files that
# do not and the command that mends them.
set -euo pipefail
cd "$1"
if ! command -v clang-format-14 >/dev/null; then
  echo "clang-format-14 is missing: scripts/install-deps.sh installs it" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Unique: in the middle of a merge a file is listed once per side.
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(find src tests tools bench -name '*.cpp' -o -name '*.h')
fi
existing=()
for f in "${files[@]}"; do
  [ -f "$f" ] && existing+=("$f")
done
# In batches of 50, on every core (a clang-format for each file took 15 s).
# Each file out of format is named in what clang-format prints.
report=$(printf '%s\0' "${existing[@]}" |
  xargs -0 -n 50 -P "$(nproc)" clang-format-14 --dry-run --Werror 2>&1 >/dev/null) || status=$?
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ "${status:-0}" -ne 0 ] && [ ${#bad[@]} -eq 0 ]; then
  printf '%s\n' "$report" >&2
  echo "clang-format-14 failed" >&2
  exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not in the project'"'"'s format (.clang-format):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "mend with: clang-format-14 -i ${bad[*]}" >&2
  exit 1
fi
echo "${#files[@]} files in format"
