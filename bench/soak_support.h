#pragma once
// What the benchmarks that run the real programs share: child processes
// started with fork and exec, the lines a child writes read as they come,
// tarvel-clocksim on a link of its own (a device that can be unplugged), the
// real tarvel headless on a settings file of its own, and the figures /proc
// gives of a process. The real tarvel always starts through
// scripts/without_sys_time.sh, with "Enable Time Update" unticked in its
// settings: the PC's clock is never set.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8.h"
#include "support/temp_config.h"

namespace tarvel::bench {

using Steady = std::chrono::steady_clock;

inline double seconds_between(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double max_of(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A folder of its own under the temporary folder, removed with all it holds
// unless it is kept for inspection.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "tarvel-soak-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr)
      throw std::runtime_error("no temporary folder: " + std::string(std::strerror(errno)));
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!kept_) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Starts argv[0] (looked up on PATH when it has no slash) with this
// program's environment plus `env` ("NAME=value"). Standard input reads
// nothing; standard output and error go to the descriptors given (-1: this
// program's own); `fd3`, when given, becomes the child's descriptor 3.
// Returns the child's process number.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int out_fd = -1,
                   int err_fd = -1, int fd3 = -1) {
  // Everything the child needs is made before the fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const auto& added : env) {
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(added);
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(nothing);
    return pid;
  }
  ::dup2(nothing, STDIN_FILENO);
  if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
  if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
  if (fd3 >= 0) ::dup2(fd3, 3);
  ::execvpe(args[0], args.data(), envp.data());
  std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
  ::_exit(127);
}

// Sends the signal (none when 0) and waits for the child; returns its status
// as waitpid gives it.
inline int end_child(pid_t pid, int signal_number = SIGTERM) {
  if (pid <= 0) return 0;
  if (signal_number != 0) ::kill(pid, signal_number);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What a child writes to a pipe, taken line by line as it comes.
class ChildLines {
 public:
  ChildLines() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    read_end_ = fds[0];
    write_end_ = fds[1];
  }
  ~ChildLines() {
    close_write_end();
    ::close(read_end_);
  }
  ChildLines(const ChildLines&) = delete;
  ChildLines& operator=(const ChildLines&) = delete;

  // For spawn(); closed here once the child has it.
  int write_end() const { return write_end_; }
  void close_write_end() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
  }

  // Takes what has come, waiting at most `timeout_ms` for the first of it.
  // False at the end of the output.
  bool take(int timeout_ms) {
    pollfd p{read_end_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return !ended_;
    char buffer[4096];
    const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
    if (n <= 0) {
      ended_ = n == 0 || errno != EINTR;
      return !ended_;
    }
    bytes_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = bytes_.find('\n', line_start_)) != std::string::npos; line_start_ = end + 1)
      lines_.push_back(bytes_.substr(line_start_, end - line_start_));
    return true;
  }

  // Waits until a line from number `from` on holds `text`; returns its
  // number, or -1 when none came within `timeout_s` or the output ended.
  int wait_for(const std::string& text, std::size_t from, double timeout_s) {
    const auto deadline = Steady::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
      for (std::size_t k = from; k < lines_.size(); ++k)
        if (lines_[k].find(text) != std::string::npos) return static_cast<int>(k);
      from = std::max(from, lines_.size());
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      if (left <= 0 || ended_) return -1;
      take(static_cast<int>(std::min<long long>(left, 1000)));
    }
  }

  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& bytes() const { return bytes_; }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  bool ended_ = false;
  std::string bytes_;
  std::size_t line_start_ = 0;
  std::vector<std::string> lines_;
};

// Control characters other than the line break, which a message must never
// hand a terminal raw: C0 and DEL, and the 8-bit controls (0x80 to 0x9f),
// alone or as UTF-8 (U+0080 to U+009F). Bytes of other UTF-8 characters
// are no controls.
inline std::size_t raw_control_characters(const std::string& text) {
  std::size_t found = 0;
  for (std::size_t k = 0; k < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence_at(text, k, code);
    if (length == 0) code = static_cast<unsigned char>(text[k]);
    if ((code < 0x20 && code != '\n') || (code >= 0x7f && code < 0xa0)) ++found;
    k += length == 0 ? 1 : length;
  }
  return found;
}

// CPU time (user and system, every thread) from /proc/PID/stat, in seconds;
// -1 when the process is gone.
inline double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  // The name in brackets may hold blanks: count the fields after it.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::stoull(field);
    if (k == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A figure of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Bytes read by every thread of the process but its main one. Tarvel's only
// other thread reads the serial device and nothing else, so this counts the
// bytes that tarvel has taken off the line since its port was last opened
// (the reader of an earlier opening has ended with it).
inline long long device_bytes_read(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (d == nullptr) return -1;
  long long sum = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || std::to_string(pid) == e->d_name) continue;
    std::ifstream in(tasks + "/" + e->d_name + "/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
      if (key == "rchar:") sum += value;
  }
  ::closedir(d);
  return sum;
}

// Polls a condition every millisecond until it holds or the time is up.
template <typename Condition>
bool poll_until(Condition condition, double timeout_s) {
  const auto deadline = Steady::now() + std::chrono::duration<double>(timeout_s);
  while (!condition()) {
    if (Steady::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline bool link_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// tarvel-clocksim on a pseudo-terminal of its own behind a symbolic link: a
// device that is plugged in while it runs; stopping it unplugs it, its
// pseudo-terminal and its link go.
class LinkedClocksim {
 public:
  explicit LinkedClocksim(std::string link, std::vector<std::string> options = {})
      : link_(std::move(link)), options_(std::move(options)) {}
  ~LinkedClocksim() { unplug(); }
  LinkedClocksim(const LinkedClocksim&) = delete;
  LinkedClocksim& operator=(const LinkedClocksim&) = delete;

  // Starts it and waits for its link; false when none came within 10 s.
  bool plug_in() {
    std::vector<std::string> argv{TARVEL_CLOCKSIM_PATH, "--link", link_};
    argv.insert(argv.end(), options_.begin(), options_.end());
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = spawn(argv, {}, quiet);
    ::close(quiet);
    return poll_until([&] { return link_exists(link_); }, 10);
  }
  // Stops it and waits until it has ended and its link is gone.
  bool unplug() {
    if (pid_ <= 0) return true;
    end_child(pid_, SIGTERM);
    pid_ = -1;
    return !link_exists(link_);
  }
  const std::string& link() const { return link_; }

 private:
  std::string link_;
  std::vector<std::string> options_;
  pid_t pid_ = -1;
};

// A settings file that maps Com1 onto `device`, with "Enable Time Update"
// unticked, and the lines `more` (testing::settings_lines) after them.
inline void write_com1_settings(const std::string& path, const std::string& device, const std::string& more = {}) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Ports]\nCom1=" << device << "\n\n"
                                                          << testing::settings_lines({{Setting::Enabled, "0"}}) << more;
}

// The real tarvel, headless on the settings file given, never able to set
// the clock.
inline std::vector<std::string> headless_tarvel_command(const std::string& settings) {
  return {TARVEL_WITHOUT_SYS_TIME, TARVEL_PATH, "--headless", "--config", settings};
}

// Its home, per-user settings folder and runtime folder (for the one-Tarvel
// socket) in `folder`, away from the user's own.
inline std::vector<std::string> tarvel_environment(const std::string& folder) {
  const std::string runtime = folder + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  return {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder, "XDG_RUNTIME_DIR=" + runtime};
}

// The real tarvel headless, its standard error read as it comes.
class HeadlessTarvel {
 public:
  HeadlessTarvel(const std::string& settings, const std::string& folder) {
    pid_ = spawn(headless_tarvel_command(settings), tarvel_environment(folder), -1, errors_.write_end());
    errors_.close_write_end();
  }
  ~HeadlessTarvel() { end_child(pid_, SIGKILL); }
  HeadlessTarvel(const HeadlessTarvel&) = delete;
  HeadlessTarvel& operator=(const HeadlessTarvel&) = delete;

  pid_t pid() const { return pid_; }
  ChildLines& errors() { return errors_; }
  bool running() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
  }
  // Ends it as a service manager does; returns its status.
  int stop(int signal_number = SIGTERM) {
    const int status = end_child(pid_, signal_number);
    pid_ = -1;
    while (errors_.take(1000)) {
    }
    return status;
  }

 private:
  ChildLines errors_;
  pid_t pid_ = -1;
};

}  // namespace tarvel::bench
