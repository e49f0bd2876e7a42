#!/bin/sh
# Draws the pictures afresh and compares them with the ones checked in.
# usage: check_pictures.sh <tarvel-make-pictures> <assets folder>
set -eu
fresh=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-pictures.XXXXXX")
trap 'rm -rf "$fresh"' EXIT
"$1" "$fresh"
for file in tarvel.ico tarvel-16.png tarvel-32.png tarvel-48.png tarvel-64.png tarvel-128.png tarvel-256.png image1.bmp; do
  cmp "$fresh/$file" "$2/$file" || { echo "check_pictures.sh: assets/$file differs from what tools/make_pictures draws" >&2; exit 1; }
done
