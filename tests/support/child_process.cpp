/*
 * Starts, watches and reaps child processes for tests. spawn builds the child's environment and
 * argument arrays before the fork; the child then rewires its descriptors 0 to 3 and runs the
 * program through exec_program, which exits with 127 when the exec fails. The parent either drains
 * a pipe to its end with read_until_exit, or uses a ChildLines, whose take splits arriving bytes
 * into lines and whose wait_for polls until a line holds some text. end_child signals and reaps. A
 * ChildLines holds both pipe ends: its write end goes to spawn and must then be closed in the
 * parent with close_write_end, or the read end never reaches end of file.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "os/error_text.h"

namespace tarvel::testing {
namespace {

// The pointers point into argv's strings, which must outlive the exec; the array ends with
// nullptr, and execvpe searches PATH.
[[noreturn]] void exec_program(const std::vector<std::string>& argv, char** envp) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvpe(args[0], args.data(), envp);
  // This is reached only when the exec failed, and errno still holds the reason.
  std::fprintf(stderr, "could not run %s: %s\n", args[0], error_text(errno).c_str());
  ::_exit(127);
}

}  // namespace

void run_program(const std::vector<std::string>& argv) { exec_program(argv, environ); }

ChildEnd read_until_exit(pid_t child, int read_end) {
  ChildEnd end;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(read_end, buffer, sizeof buffer);
    // EINTR retries the read. A return of 0 (every writer closed) or any other error ends the
    // reading.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    end.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(read_end);
  // waitpid is retried on EINTR and fills end.status.
  while (::waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int out_fd, int err_fd,
            int fd3) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> variables;
  // The environment is copied before the fork, so the child only exec's prepared arrays.
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  for (const std::string& change : environment) {
    // The name includes "=" so that "LANG" does not also remove "LANGUAGE=...". A change without
    // "=" only removes the variable, and find returns npos, so nothing is added.
    const std::string name = change.substr(0, change.find('=')) + "=";
    std::erase_if(variables, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  std::vector<char*> envp;
  for (auto& e : variables) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Opened in the parent and closed there after the fork; in the child it becomes standard input.
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(nothing);
    if (pid < 0) throw std::runtime_error("cannot start " + argv.at(0) + ": " + error_text(errno));
    return pid;
  }
  ::dup2(nothing, STDIN_FILENO);
  if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
  if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
  if (fd3 >= 0) ::dup2(fd3, 3);
  ::close_range(fd3 >= 0 ? 4 : 3, ~0U, 0);
  exec_program(argv, envp.data());
}

int end_child(pid_t pid, int signal_number) {
  // A pid of zero or below returns 0 without sending a signal or waiting.
  if (pid <= 0) return 0;
  if (signal_number != 0) ::kill(pid, signal_number);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

ChildLines::ChildLines() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe: " + error_text(errno));
  read_end_ = fds[0];
  write_end_ = fds[1];
}

ChildLines::~ChildLines() {
  close_write_end();
  ::close(read_end_);
}

void ChildLines::close_write_end() {
  if (write_end_ >= 0) ::close(write_end_);
  write_end_ = -1;
}

// Returns true on a poll timeout or poll error and on an EINTR read. Only end of file or another
// read error sets ended_, after which the call returns false.
bool ChildLines::take(int timeout_ms) {
  if (ended_) return false;
  pollfd p{read_end_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
  if (n <= 0) {
    ended_ = n == 0 || errno != EINTR;
    return !ended_;
  }
  bytes_.append(buffer, static_cast<std::size_t>(n));
  // line_start_ marks where the unfinished line begins. Each complete line is stored without its
  // "\n", and a partial line stays only in bytes_.
  for (std::size_t end; (end = bytes_.find('\n', line_start_)) != std::string::npos; line_start_ = end + 1)
    lines_.push_back(bytes_.substr(line_start_, end - line_start_));
  return true;
}

int ChildLines::wait_for(const std::string& text, std::size_t from, double timeout_s) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    for (std::size_t k = from; k < lines_.size(); ++k)
      if (lines_[k].find(text) != std::string::npos) return static_cast<int>(k);
    // Lines that have already been searched are skipped on the next pass.
    from = std::max(from, lines_.size());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || ended_) return -1;
    // Each take waits at most one second, so the deadline and ended_ are checked at least once a
    // second.
    take(static_cast<int>(std::min<long long>(left, 1000)));
  }
}

}  // namespace tarvel::testing
