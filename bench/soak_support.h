#pragma once
// What the benchmarks that run the real programs share beyond the tests'
// support (child processes, temporary folders, the real tarvel headless):
// tarvel-clocksim on a link of its own (a device that can be unplugged), a
// settings file for it, and the figures /proc gives of a process. The real
// tarvel always starts through scripts/without_sys_time.sh, with "Enable
// Time Update" unticked in its settings: the PC's clock is never set.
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
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/tarvel_process.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace tarvel::bench {

using testing::ChildLines;
using testing::end_child;
using testing::HeadlessTarvel;
using testing::spawn;
using testing::TempDir;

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
    std::vector<std::string> argv{tarvel::testing::clocksim_program(), "--link", link_};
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

}  // namespace tarvel::bench
