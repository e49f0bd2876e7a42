#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang's libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz and runs each
# for TARVEL_FUZZ_SECONDS (5 by default) over its seed corpus and what it
# mutates from it. Fails on the first crash, broken promise or leak, and
# names the input that shows it. Prints its totals; what the build and the
# targets printed is in build-fuzz/build.log and build-fuzz/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh

scripts/install-deps.sh
seconds=${TARVEL_FUZZ_SECONDS:-5}
mkdir -p build-fuzz
# Line tables only (-g1), as in the sanitizers' build: a finding's stack
# still names file and line.
stage_build build-fuzz/build.log -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTARVEL_FUZZ=ON -DTARVEL_WERROR=ON -DTARVEL_FUZZ_SECONDS="$seconds" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${test_build_options[@]}"
stage_ctest build-fuzz --verbose -j2
