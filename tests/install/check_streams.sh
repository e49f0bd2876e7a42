#!/bin/sh
# Writes the sample streams afresh with their generator and compares them,
# and what each must give, with the ones checked in.
# usage: check_streams.sh <tests/data folder>
set -eu
data=$(cd "$1" && pwd)
command -v python3 >/dev/null || { echo "check_streams.sh: python3 is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
fresh=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-streams.XXXXXX")
trap 'rm -rf "$fresh"' EXIT
(cd "$fresh" && python3 "$data/make_streams.py")
count=0
for file in "$fresh"/*; do
  name=$(basename "$file")
  cmp "$file" "$data/$name" || { echo "check_streams.sh: tests/data/$name differs from what make_streams.py writes" >&2; exit 1; }
  count=$((count + 1))
done
for file in "$data"/*.stream "$data"/*.expected; do
  [ -e "$fresh/$(basename "$file")" ] || { echo "check_streams.sh: tests/data/$(basename "$file") is not written by make_streams.py" >&2; exit 1; }
done
echo "check_streams.sh: $count files match"
