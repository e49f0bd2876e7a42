/*
 * Forks the test and runs a callback in the child as user and group nobody, passing what it
 * returns back through a pipe. The child may first run a hook as root, here one that gives it a
 * private /tmp, then drops its groups and ids and calls work. Distinct exit codes tell the parent
 * why the child stopped early, which becomes a reason to skip; any other failure throws.
 */
#include "support/unprivileged_child.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "support/child_process.h"

namespace tarvel::testing {
namespace {

constexpr uid_t kNobody = 65534;
// Exit codes with their own meaning for run_child: this one and kNoPrivateTmp become a skip, not a
// failure.
constexpr int kCouldNotDrop = 3;

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write error or a zero-byte write stops it; the parent gets what was written so far.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

constexpr int kNoPrivateTmp = 4;

// An empty /tmp (and /run/user) seen by this process alone.
bool private_tmp(std::string& why) {
  // Making every mount private first keeps the tmpfs mounted next from reaching the test's own
  // mount namespace.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
    why = std::string("no mount namespace with a /tmp of its own: ") + std::strerror(errno);
    return false;
  }
  if (::access("/run/user", F_OK) == 0 && ::mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") != 0) {
    why = std::string("no /run/user of its own: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Runs as root before the child drops to nobody: "" or why it could not.
using BeforeDropping = std::function<std::string()>;

[[noreturn]] void be_child(int out, const BeforeDropping& before, const std::function<std::string()>& work) {
  if (before) {
    const std::string why = before();
    if (!why.empty()) {
      write_all(out, why);
      ::_exit(kNoPrivateTmp);
    }
  }
  // The order matters: groups and the group id can only be changed while the user id is still
  // root.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0) {
    write_all(out, std::string("could not become user nobody: ") + std::strerror(errno));
    ::_exit(kCouldNotDrop);
  }
  std::string result;
  try {
    result = work();
  } catch (const std::exception& e) {
    result = std::string("threw: ") + e.what();
  }
  // The result goes out whole, then _exit leaves without running the test's exit handlers or
  // flushing its copied stdio buffers.
  write_all(out, result);
  ::_exit(0);
}

}  // namespace

static ChildOutcome run_child(const BeforeDropping& before, const std::function<std::string()>& work) {
  ChildOutcome outcome;
  if (::geteuid() != 0) {
    outcome.why_not_run =
        "this check needs root to start a child as another user (nobody); as any other user "
        "the child could not drop to a user without access, so it is skipped here.";
    return outcome;
  }
  int pipe_ends[2];
  // O_CLOEXEC keeps the pipe out of any program the work might start.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipe_ends[0]);
    be_child(pipe_ends[1], before, work);
  }
  ::close(pipe_ends[1]);
  // The parent closed its write end first, so the pipe ends once the child exits.
  const ChildEnd end = read_until_exit(child, pipe_ends[0]);
  const std::string& text = end.output;
  const int status = end.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateTmp) {
    outcome.why_not_run = text + ", so the check is skipped.";
    return outcome;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotDrop) {
    outcome.why_not_run = text + " (a user namespace without uid 65534?), so the check is skipped.";
    return outcome;
  }
  // A signal or any other exit code is a failure of the test, not a skip.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the unprivileged child failed: " + text);
  outcome.ran = true;
  outcome.output = text;
  return outcome;
}

ChildOutcome run_as_nobody(const std::function<std::string()>& work) { return run_child({}, work); }

ChildOutcome run_as_nobody_with_private_tmp(const std::function<void()>& prepare,
                                            const std::function<std::string()>& work) {
  return run_child(
      [&]() -> std::string {
        std::string why;
        if (!private_tmp(why)) return why;
        prepare();
        return "";
      },
      work);
}

}  // namespace tarvel::testing
