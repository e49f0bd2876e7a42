#pragma once
// Where the tests and benchmarks find the programs this build made and the
// files the sources hold. The configure writes them into the build folder
// (tests/build_paths.cpp there), never into a compile line: a clone in
// another folder then compiles every test to the same object, and the
// compiler cache hands it back.
#include <string>

namespace tarvel::testing {

// The program and the simulated master clock of this build.
std::string tarvel_program();
std::string clocksim_program();
// scripts/without_sys_time.sh: runs a command without the right to set the
// clock, whoever starts it.
std::string without_sys_time_script();
// The root of the sources, and the recorded streams under tests/data.
std::string source_dir();
std::string test_data_dir();

}  // namespace tarvel::testing
