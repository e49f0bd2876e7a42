#!/usr/bin/env bash
# Builds the program, its tools and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs the whole test suite
# there. A read or write out of bounds, a use after free, a leak or undefined
# behaviour stops the program that did it and fails its test. Prints its
# totals; what the build and the tests printed is in build-asan/build.log and
# build-asan/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh

scripts/install-deps.sh
mkdir -p build-asan
# -O1 and line tables only (-g1), as the sanitizers' own documentation
# suggests: the reports name file and line, fewer frames are inlined away,
# and the build takes a quarter less time than at -O2.
stage_build build-asan/build.log -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON \
  -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  "${test_build_options[@]}"
# Every finding ends the program that made it (the tests' children too, the
# program and the simulated clock) with an error, after its report.
# The tests that measure processor time or run children without the right
# to set the clock pass under the sanitizers as well; memory goals are not
# checked here (the sanitizers' quarantine and shadow memory are resident
# too). One test is left out: the network of two private chronyds serving
# the master clock, which tests chronyd's own convergence against a timeout,
# not Tarvel's code, and which the normal test stage runs; the other
# TarvelAsService checks feed chronyd under the sanitizers. Nor do the tests
# labelled "sources" run here: they check the sources, the layering and the
# packaging, or build trees of their own, and run nothing of this build.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
# Leaks of the C library's own, named and explained in the file.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
stage_ctest build-asan -j2 -LE '^sources$' -E '^TarvelAsService\.ChronydServesTheMasterClockToTheNetwork$'
