// tarvel-clocksim: a simulated GPS master clock on a pseudo-terminal or a
// serial device. It sends time frames (or a replay file) and prints one line
// for each message it receives. It never sets this PC's clock.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocksim/line_device.h"
#include "clocksim/options.h"
#include "clocksim/piece_source.h"
#include "clocksim/simulator.h"

namespace {

// The --link symlink, removed again at exit.
class LinkName {
 public:
  LinkName(const std::string& path, const std::string& target) : path_(path) {
    if (path_.empty()) return;
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode))
        throw std::runtime_error(path_ + " exists and is not a symbolic link; it is left alone");
      ::unlink(path_.c_str());
    }
    if (::symlink(target.c_str(), path_.c_str()) != 0)
      throw std::runtime_error("cannot create the link " + path_ + ": " + std::strerror(errno));
  }
  ~LinkName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  LinkName(const LinkName&) = delete;
  LinkName& operator=(const LinkName&) = delete;

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvel::clocksim;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Options options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "tarvel-clocksim: %s\n\n%s", e.what(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    // Tarvel's own version: the two are built together.
    std::puts("tarvel-clocksim " TARVEL_VERSION);
    return 0;
  }

  try {
    // Signals are blocked except while the simulator waits, so that a stop
    // request is seen at once and never lost between two waits.
    block_stop_signals();
    PieceSource source = options.replay.empty() ? PieceSource(FrameOptions{options.without_date, "LOC "})
                                                : PieceSource::from_file(options.replay, options.loop);
    LineDevice line = options.device.empty() ? LineDevice::open_pty() : LineDevice::open_device(options.device);
    LinkName link(options.link, line.peer_path());
    std::printf("device %s\n", line.peer_path().c_str());
    std::fflush(stdout);
    Simulator simulator(line, source, options);
    return simulator.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvel-clocksim: %s\n", e.what());
    return 1;
  }
}
