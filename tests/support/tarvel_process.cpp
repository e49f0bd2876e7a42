/*
 * Runs the tarvel program under test as a child: tarvel_command puts the clock-dropping script
 * before tarvel and its arguments, tarvel_environment makes its folders, and TarvelProcess spawns
 * it with standard error and output on two ChildLines pipes. The waits read both pipes as they go.
 * Every end passes through reaped(), which records it once, then take_the_rest(), which drains
 * what is left.
 */
#include "support/tarvel_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "support/build_paths.h"

namespace tarvel::testing {

std::vector<std::string> tarvel_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{without_sys_time_script(), tarvel_program()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> headless_tarvel_command(const std::string& settings) {
  return tarvel_command({"--headless", "--config", settings});
}

std::vector<std::string> tarvel_environment(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string home = folder + "/home", runtime = folder + "/runtime";
  fs::create_directories(home);
  fs::create_directories(runtime);
  // create_directories follows the umask; replacing the mode leaves exactly 0700, as the runtime
  // folder needs.
  fs::permissions(runtime, fs::perms::owner_all);
  return {"HOME=" + home,    "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "DISPLAY",
          "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",         "DBUS_SESSION_BUS_ADDRESS"};
}

TarvelProcess::TarvelProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  pid_ = spawn(argv, environment, output_.write_end(), errors_.write_end());
  // The parent drops its copies of the write ends so that the pipes can end once the child's
  // copies close.
  output_.close_write_end();
  errors_.close_write_end();
}

TarvelProcess::~TarvelProcess() {
  if (!ended_) stop(SIGKILL);
}

bool TarvelProcess::says(const std::string& text, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (errors_.bytes().find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Each wait is at most 100 ms, so the text is looked for again soon: with 250 ms left the
    // waits are 100, 100, then 50. A false from take() ends the wait with false.
    if (!errors_.take(static_cast<int>(std::min<long long>(left, 100)))) return false;
    // Standard output is drained without waiting, so it cannot fill and stall the child.
    output_.take(0);
  }
}

bool TarvelProcess::ends(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reaped(WNOHANG)) {
    if (Clock::now() >= deadline) return false;
    // Reading keeps a talkative program from blocking on a full pipe.
    errors_.take(10);
    output_.take(0);
  }
  take_the_rest();
  return true;
}

// Also -1 while the child has not been reaped.
int TarvelProcess::status() const { return ended_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1; }

bool TarvelProcess::running() { return !reaped(WNOHANG); }

int TarvelProcess::stop(int signal_number) {
  if (!ended_) {
    ::kill(pid_, signal_number);
    reaped(0);
  }
  take_the_rest();
  return wait_status_;
}

// Once it has ended: what it wrote last, up to the end of both pipes.
void TarvelProcess::take_the_rest() {
  // The cap keeps a grandchild that still holds a pipe open from stalling the test forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(errors_.ended() && output_.ended()) && std::chrono::steady_clock::now() < deadline) {
    errors_.take(10);
    output_.take(10);
  }
}

bool TarvelProcess::reaped(int options) {
  if (ended_) return true;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &wait_status_, options)) < 0 && errno == EINTR) {
  }
  // With WNOHANG a running child gives 0, which leaves ended_ false, as any error does.
  ended_ = done == pid_;
  return ended_;
}

}  // namespace tarvel::testing
