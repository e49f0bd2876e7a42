#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test; then each fuzz target for a few seconds (scripts/fuzz.sh,
# build-fuzz), then every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh, build-asan). Any failure,
# finding or leak fails the command.
#   --quick   the first stage only
set -euo pipefail
cd "$(dirname "$0")/.."

stage_took() { echo "== $1 took $(( SECONDS - $2 )) s"; }

scripts/install-deps.sh
start=$SECONDS
echo "== Tests (build)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure --timeout 300 -j2)
stage_took "Tests" "$start"
[ "${1:-}" = --quick ] && exit 0

start=$SECONDS
scripts/fuzz.sh
stage_took "Fuzzing" "$start"

start=$SECONDS
scripts/sanitize.sh
stage_took "Sanitizers" "$start"
