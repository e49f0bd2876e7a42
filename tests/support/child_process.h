#pragma once
// Child processes that tests and benchmarks start with fork: the child runs a
// program, the parent takes what it writes, line by line as it comes or all
// of it, and its end.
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

// Starts argv[0] (looked up on PATH when it has no slash) with this
// program's environment changed by `environment`: "NAME=value" sets a
// variable, "NAME" removes it. Standard input reads nothing; standard output
// and error go to the descriptors given (-1: this program's own); `fd3`,
// when given, becomes the child's descriptor 3. No other descriptor is
// handed on. Returns the child's process number.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}, int out_fd = -1,
            int err_fd = -1, int fd3 = -1);

// Sends the signal (none when 0) and waits for the child; returns its status
// as waitpid gives it.
int end_child(pid_t pid, int signal_number);

// What a child writes to a pipe, taken line by line as it comes.
class ChildLines {
 public:
  ChildLines();
  ~ChildLines();
  ChildLines(const ChildLines&) = delete;
  ChildLines& operator=(const ChildLines&) = delete;

  // For spawn(); closed here once the child has it.
  int write_end() const { return write_end_; }
  void close_write_end();

  // Takes what has come, waiting at most `timeout_ms` for the first of it.
  // False at the end of the output.
  bool take(int timeout_ms);

  // Waits until a line from number `from` on holds `text`; returns its
  // number, or -1 when none came within `timeout_s` or the output ended.
  int wait_for(const std::string& text, std::size_t from, double timeout_s);

  // The child, and every other writer, closed the pipe.
  bool ended() const { return ended_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // All that has come, the unfinished last line too.
  const std::string& bytes() const { return bytes_; }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  bool ended_ = false;
  std::string bytes_;
  std::size_t line_start_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace tarvel::testing
