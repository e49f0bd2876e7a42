#pragma once
// The two ends of a child process that the test support starts with fork:
// the child runs a program, the parent takes what it wrote and its end.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvel::testing {

// In the child: runs argv[0] (found on PATH when it has no slash), or says
// why not on stderr and exits with 127.
[[noreturn]] void run_program(const std::vector<std::string>& argv);

struct ChildEnd {
  std::string output;  // all the child wrote to the pipe
  int status = 0;      // as waitpid gives it
};

// In the parent: reads `read_end` until the child closes it, closes it, and
// waits for the child.
ChildEnd read_until_exit(pid_t child, int read_end);

}  // namespace tarvel::testing
