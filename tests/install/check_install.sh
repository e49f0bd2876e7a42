#!/bin/sh
# Installs the build into a temporary prefix and checks that the program, its
# icon and its desktop entry land where desktops look for them.
# usage: check_install.sh <build folder>
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/check_layout.sh" "$prefix"
