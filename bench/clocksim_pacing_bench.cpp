// How exactly tarvel-clocksim paces its live frames: it runs the simulator on
// a pseudo-terminal, reads the line with a bare poll()/read() loop, takes the
// PC's clock (CLOCK_REALTIME) as each read returns, and compares the arrival
// of every carriage return, and of every character, with the instant the
// schedule gives for the second the frame names.
//
//   clocksim_pacing_bench [--frames N] [--mark start|end] [--offset-ms X]
//
// N frames (default 60) are measured after one more that warms up; --mark and
// --offset-ms go to the simulator as they are (without --mark, frames are
// written whole). The simulator runs in UTC, so that the second a frame names
// reads back without a time zone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocksim/options.h"
#include "clocksim/schedule.h"
#include "support/build_paths.h"

extern char** environ;

namespace {

using tarvel::clocksim::Nanos;

Nanos pc_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<Nanos>(ts.tv_sec) * tarvel::clocksim::kNanosPerSecond + ts.tv_nsec;
}

// The simulator as a child process, its standard output on a pipe.
class Simulator {
 public:
  explicit Simulator(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv_text{tarvel::testing::clocksim_program()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"TZ=UTC0"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TZ=", 3) != 0) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) throw std::runtime_error(std::string("cannot start tarvel-clocksim: ") + std::strerror(failed));
    output_ = out[0];
  }
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The pseudo-terminal it named on its first line.
  std::string device() {
    std::string line;
    char c = 0;
    while (line.size() < 256) {
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(output_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    if (line.rfind("device ", 0) != 0) throw std::runtime_error("tarvel-clocksim named no device");
    return line.substr(7);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// The second a dated frame names, read in UTC; -1 for anything else.
std::time_t named_second(const std::string& frame) {
  std::tm t{};
  if (frame.size() != tarvel::clocksim::kFrameLength ||
      std::sscanf(frame.c_str(), "%2d-%2d-%2d  %*4c%2d:%2d:%2d", &t.tm_mon, &t.tm_mday, &t.tm_year, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return -1;
  t.tm_mon -= 1;
  t.tm_year += 100;
  return timegm(&t);
}

struct Figures {
  double median_us, p99_us, max_us;
};

Figures figures(std::vector<double> values_us) {
  std::sort(values_us.begin(), values_us.end());
  const auto at = [&](double p) {
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values_us.size()))) - 1;
    return values_us[std::min(i, values_us.size() - 1)];
  };
  return {at(0.5), at(0.99), values_us.back()};
}

void print(const char* what, const std::vector<double>& values_us) {
  const Figures f = figures(values_us);
  std::printf("  %-36s median %8.1f us   p99 %8.1f us   max %8.1f us   (%zu)\n", what, f.median_us, f.p99_us, f.max_us,
              values_us.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvel::clocksim;
  long frames = 60;
  std::vector<std::string> passed;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--frames" && i + 1 < argc) {
      frames = std::atol(argv[++i]);
    } else {
      passed.emplace_back(argv[i]);
    }
  }
  Options options;
  try {
    options = parse_options(passed);
    if (frames < 1 || !options.replay.empty() || options.rate_given || options.without_date)
      throw std::invalid_argument("only --frames, --mark and --offset-ms are measured");
  } catch (const std::invalid_argument& e) {
    std::fprintf(
        stderr,
        "clocksim_pacing_bench: %s\nusage: clocksim_pacing_bench [--frames N] [--mark start|end] [--offset-ms X]\n",
        e.what());
    return 2;
  }

  try {
    Simulator simulator(passed);
    const std::string device = simulator.device();
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + device + ": " + std::strerror(errno));

    std::vector<double> cr_off_us, cr_late_us, char_off_us;
    std::string frame;
    std::vector<Nanos> arrived;
    long seen = 0;
    while (seen <= frames) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) throw std::runtime_error("no frame for 5 s on " + device);
      char buf[64];
      const ssize_t n = read(fd, buf, sizeof buf);
      const Nanos at = pc_now();
      for (ssize_t i = 0; i < n; ++i) {
        frame.push_back(buf[i]);
        arrived.push_back(at);
        if (buf[i] != '\r') continue;
        const std::time_t second = named_second(frame);
        if (second < 0) throw std::runtime_error("not a frame: " + frame);
        // The first frame warms up.
        if (seen++ > 0) {
          const std::vector<Nanos> due = character_due_times(second, options.mark, options.offset);
          for (std::size_t k = 0; k < due.size(); ++k)
            char_off_us.push_back(std::fabs(static_cast<double>(arrived[k] - due[k])) / 1e3);
          const double late = static_cast<double>(arrived.back() - due.back()) / 1e3;
          cr_late_us.push_back(late);
          cr_off_us.push_back(std::fabs(late));
        }
        frame.clear();
        arrived.clear();
      }
    }
    close(fd);
    const char* mark = options.mark == Mark::start ? "start" : options.mark == Mark::end ? "end" : "none (whole)";
    std::printf("tarvel-clocksim pacing: mark %s, offset %.6f ms, %ld frames after one to warm up\n", mark,
                static_cast<double>(options.offset) / 1e6, frames);
    print("|CR arrival - due|", cr_off_us);
    print("CR arrival - due (signed)", cr_late_us);
    print("|character arrival - due|, all", char_off_us);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clocksim_pacing_bench: %s\n", e.what());
    return 1;
  }
}
