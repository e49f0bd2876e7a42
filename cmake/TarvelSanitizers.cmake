# The two checked configurations, each in a build folder of its own:
#
#   -DTARVEL_SANITIZE=ON   everything (program, tools, tests) built with
#                          AddressSanitizer and UndefinedBehaviorSanitizer;
#                          undefined behaviour stops the program rather than
#                          printing a line and going on. scripts/sanitize.sh.
#   -DTARVEL_FUZZ=ON       the libFuzzer targets of tests/fuzz, with the same
#                          two sanitizers, and only the layers they need
#                          (clang only). scripts/fuzz.sh.
#
# Included by the top-level CMakeLists before the layers, so that every layer
# is built with the same flags.
option(TARVEL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARVEL_FUZZ "Build only the fuzz targets (clang, libFuzzer, ASan, UBSan)" OFF)

if(TARVEL_SANITIZE AND TARVEL_FUZZ)
  message(FATAL_ERROR "TARVEL_SANITIZE and TARVEL_FUZZ are separate configurations: use one build folder for each.")
endif()

set(TARVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(TARVEL_SANITIZE)
  add_compile_options(${TARVEL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc's flow analysis sees the sanitizers' checks as paths on which a
    # value may be unset (std::regex, std::function: false alarms); the
    # normal build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(TARVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++-14 "
                        "(Debian: apt-get install clang-14 libclang-rt-14-dev libfuzzer-14-dev).")
  endif()
  # The libraries get the fuzzer's coverage counters; each target links
  # libFuzzer, which brings main().
  add_compile_options(-fsanitize=fuzzer-no-link ${TARVEL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
