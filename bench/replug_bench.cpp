// The master clock's device unplugged and plugged back 50 times while frames
// flow, against the real tarvel running headless with Com1 on the device's
// link. "Unplug": tarvel-clocksim stops, and its pseudo-terminal and its link
// go, as udev removes the name of a pulled USB adapter; "plug back": a new
// tarvel-clocksim makes a new pseudo-terminal under the same link.
//
//   replug_bench [--cycles N] [--seed S]
//
// Each cycle waits for tarvel to say that it lost the port, plugs back, waits
// for it to say that it reopened the port, then for its reader to take the
// first frame off the new device, and the second; the unplug that follows
// comes at a random moment of the next second (seeded). Printed: tarvel's CPU
// time and resident memory before the first unplug and after the last
// replug, the CPU time per cycle, the times from plug-back to the reopen and
// to the first frame, and whether every reconnect happened (status 1 if
// not). Tarvel runs without the right to set the clock, with "Enable Time
// Update" unticked.
#include <cstdint>
#include <random>

#include "soak_support.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

constexpr long long kFrameBytes = 23;
// The port is tried again every 3 s; a frame comes every second.
constexpr double kLongestWait = 15;

struct Args {
  int cycles = 50;
  std::uint64_t seed = 1;
};

struct Figures {
  std::vector<double> to_reopen_ms, to_frame_ms;
  int reconnects = 0;
};

class Replugs {
 public:
  Replugs(const std::string& settings, const std::string& folder, LinkedClocksim& clocksim)
      : clocksim_(clocksim), tarvel_(settings, folder) {}

  HeadlessTarvel& tarvel() { return tarvel_; }

  // Waits for a line from the one after the last line waited for on.
  bool told(const std::string& text, Steady::time_point* when = nullptr) {
    const int line = tarvel_.errors().wait_for(text, next_line_, kLongestWait);
    if (when != nullptr) *when = Steady::now();
    if (line < 0) return false;
    next_line_ = static_cast<std::size_t>(line) + 1;
    return true;
  }

  bool frames_read(long long frames) {
    return poll_until([&] { return device_bytes_read(tarvel_.pid()) >= frames * kFrameBytes; }, kLongestWait);
  }

  // One unplug and plug-back; false, saying why, when tarvel did not come back.
  bool cycle(int number, Figures& figures) {
    if (!clocksim_.unplug()) return fail(number, "the link stayed after tarvel-clocksim ended");
    if (!told("lost Com1")) return fail(number, "tarvel did not say that it lost Com1");
    if (!clocksim_.plug_in()) return fail(number, "tarvel-clocksim made no pseudo-terminal");
    const auto plugged = Steady::now();
    Steady::time_point reopened;
    if (!told("the device is back", &reopened)) return fail(number, "tarvel did not reopen Com1");
    if (!frames_read(1)) return fail(number, "tarvel read no frame from the device plugged back");
    const auto first_frame = Steady::now();
    if (!frames_read(2)) return fail(number, "tarvel read no second frame from the device plugged back");
    figures.to_reopen_ms.push_back(1e3 * seconds_between(plugged, reopened));
    figures.to_frame_ms.push_back(1e3 * seconds_between(plugged, first_frame));
    ++figures.reconnects;
    return true;
  }

 private:
  bool fail(int number, const std::string& why) {
    std::printf("FAILURE in cycle %d: %s\n", number, why.c_str());
    return false;
  }

  LinkedClocksim& clocksim_;
  HeadlessTarvel tarvel_;
  std::size_t next_line_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cycles" && i + 1 < argc) args.cycles = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) args.seed = std::stoull(argv[++i]);
    else {
      std::fprintf(stderr, "usage: replug_bench [--cycles N] [--seed S]\n");
      return 2;
    }
  }
  if (args.cycles < 1) return 2;

  TempDir folder;
  LinkedClocksim clocksim(folder.file("ttyUSB0"));
  const std::string settings = folder.file("service/Tarvel.ini");
  write_com1_settings(settings, clocksim.link());
  if (!clocksim.plug_in()) {
    std::fprintf(stderr, "tarvel-clocksim made no pseudo-terminal\n");
    return 1;
  }
  Replugs run(settings, folder.path(), clocksim);
  HeadlessTarvel& tarvel = run.tarvel();
  if (!run.told("opened Com1") || !run.frames_read(2)) {
    std::fprintf(stderr, "tarvel did not start receiving; it said:\n%s", tarvel.errors().bytes().c_str());
    return 1;
  }

  std::printf("replug_bench: the device unplugged and plugged back while frames flow, headless tarvel on its link\n");
  std::printf("seed: %llu\n", static_cast<unsigned long long>(args.seed));
  const double cpu_before = cpu_seconds(tarvel.pid());
  const long rss_before = status_kib(tarvel.pid(), "VmRSS");
  std::mt19937_64 random(args.seed);
  Figures figures;
  long rss_first = -1;
  const auto start = Steady::now();
  for (int k = 1; k <= args.cycles; ++k) {
    // The unplug comes at some moment between two frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
    if (!run.cycle(k, figures)) break;
    if (k == 1) rss_first = status_kib(tarvel.pid(), "VmRSS");
  }
  const double wall = seconds_between(start, Steady::now());
  const double cpu_after = cpu_seconds(tarvel.pid());
  const long rss_after = status_kib(tarvel.pid(), "VmRSS");
  const long peak = status_kib(tarvel.pid(), "VmHWM");
  const int status = tarvel.stop();
  if (figures.reconnects < args.cycles) std::printf("tarvel said:\n%s", tarvel.errors().bytes().c_str());
  const auto& lines = tarvel.errors().lines();
  const auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };

  std::printf("cycles: %d in %.0f s\n", args.cycles, wall);
  std::printf("reconnects that happened: %d of %d\n", figures.reconnects, args.cycles);
  std::printf("tarvel CPU time before the first unplug: %.2f s; after the last replug: %.2f s\n", cpu_before,
              cpu_after);
  std::printf("tarvel CPU time per cycle: %.1f ms\n", 1e3 * (cpu_after - cpu_before) / args.cycles);
  std::printf(
      "tarvel resident memory (VmRSS) before the first unplug: %ld KiB; after the first replug: %ld KiB; "
      "after the last: %ld KiB (%+ld KiB in all); peak (VmHWM): %ld KiB\n",
      rss_before, rss_first, rss_after, rss_after - rss_before, peak);
  if (args.cycles > 1)
    std::printf("tarvel resident memory growth per cycle after the first: %.1f KiB\n",
                static_cast<double>(rss_after - rss_first) / (args.cycles - 1));
  std::printf("plug-back to \"reopened\": median %.0f ms, max %.0f ms\n", median_of(figures.to_reopen_ms),
              max_of(figures.to_reopen_ms));
  std::printf("plug-back to the first frame read: median %.0f ms, max %.0f ms\n", median_of(figures.to_frame_ms),
              max_of(figures.to_frame_ms));
  std::printf("tarvel's lines on standard error: %zu (\"lost\": %ld, \"reopened\": %ld, other: %ld)\n", lines.size(),
              count("lost Com1"), count("reopened Com1"),
              static_cast<long>(lines.size()) - count("lost Com1") - count("reopened Com1"));
  std::printf("raw control characters on tarvel's standard error: %zu\n",
              raw_control_characters(tarvel.errors().bytes()));
  std::printf("tarvel ended on SIGTERM with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return figures.reconnects == args.cycles && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
