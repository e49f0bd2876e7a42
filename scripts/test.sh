#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test; then each fuzz target for a few seconds (scripts/fuzz.sh,
# build-fuzz), then every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh, build-asan). Any failure,
# finding or leak fails the command.
#
# Each stage prints one line with its totals and how long it took; a failed
# test's output is shown in full, and everything else each stage printed is
# kept in its build folder (build.log, ctest.log). Builds go through the
# compiler cache (scripts/build_env.sh), so a second run takes minutes.
#   --quick   the first stage only
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh

scripts/install-deps.sh
began=$SECONDS
status=0

stage() {  # stage <name> <command...>: runs it, prints its line
  local name=$1 start=$SECONDS result
  shift
  if result=$("$@"); then
    echo "== $name: ${result:-ok} ($((SECONDS - start)) s)"
  else
    echo "== $name: FAILED${result:+ - $result} ($((SECONDS - start)) s)"
    status=1
  fi
}

tests() {
  mkdir -p build
  stage_build build/build.log -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON \
    -DTARVEL_TESTS_LINE_TABLES_ONLY=ON "${test_build_options[@]}" || return 1
  stage_ctest build -j2
}

stage "Tests (build/)" tests
if [ "${1:-}" != --quick ]; then
  stage "Fuzzing (build-fuzz/)" scripts/fuzz.sh
  stage "Sanitizers (build-asan/)" scripts/sanitize.sh
fi
echo "== All stages: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - began)) s"
exit $status
