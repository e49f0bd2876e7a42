#!/usr/bin/env bash
# The configure fails when a test source is built by nothing: a small project
# of its own with the project's check (cmake/TarvelTestRegistry.cmake), one
# test source registered and one in a folder nothing builds; then both
# registered, and it passes.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/listed" "$work/src/forgotten"
touch "$work/src/listed/a_test.cpp" "$work/src/forgotten/b_test.cpp" "$work/src/listed/helper.cpp"
write_project() {
  cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(registry_check LANGUAGES NONE)
include("$root/cmake/TarvelTestRegistry.cmake")
add_custom_target(listed SOURCES $1)
tarvel_require_registered(\${CMAKE_CURRENT_SOURCE_DIR} \${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
CMAKE
}

write_project "listed/a_test.cpp listed/helper.cpp"
if cmake -S "$work/src" -B "$work/build" >"$work/log" 2>&1; then
  echo "the configure passed with forgotten/b_test.cpp built by nothing" >&2
  cat "$work/log" >&2
  exit 1
fi
if ! grep -q "forgotten/b_test.cpp" "$work/log" || grep -q "listed/a_test.cpp" "$work/log"; then
  echo "the configure failed without naming forgotten/b_test.cpp alone:" >&2
  cat "$work/log" >&2
  exit 1
fi

rm -rf "$work/build"
write_project "listed/a_test.cpp \${CMAKE_CURRENT_SOURCE_DIR}/forgotten/b_test.cpp"
if ! cmake -S "$work/src" -B "$work/build" >"$work/log" 2>&1; then
  echo "the configure failed with every test source registered:" >&2
  cat "$work/log" >&2
  exit 1
fi
echo "a test source built by nothing fails the configure, and names it"
