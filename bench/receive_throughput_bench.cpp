// Bytes a second through the receive handler, in process: a port in memory
// hands out a stream of time frames one character per event, and the
// handler runs once for each. The cost per character should not grow with
// the length of the stream.
//
//   receive_throughput_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/control_panel.h"
#include "link/receive_handler.h"
#include "support/feeding_port.h"
#include "support/recording_doubles.h"

namespace {

using namespace tarvel;

// Every lookup returns the caller's default and every save is dropped, so the handler runs on
// default settings and touches no file.
class NullStore : public SettingsStore {
 public:
  std::string get_setting(const std::string&, const std::string&, const std::string& default_value) override {
    return default_value;
  }
  void save_setting(const std::string&, const std::string&, const std::string&) override {}
};

// Counts the clock settings instead of recording each one.
class CountingClock : public SystemClock {
 public:
  long sets = 0;
  Nanoseconds now() const override { return testing::read_clock(CLOCK_REALTIME); }
  Nanoseconds monotonic_now() const override { return testing::read_clock(CLOCK_MONOTONIC); }
  void set(Nanoseconds) override { ++sets; }
  bool synchronised_by_time_service() const override { return false; }
};

// One object takes the alerts, notifier and log roles at once; run() passes it in all three
// places.
class Silent : public Alerts, public Notifier, public Log {
 public:
  void beep() override {}
  void warning(const std::string&) override {}
  void show(Priority, const std::string&) override {}
  void write(Priority, const std::string&) override {}
};

// Repeats 23-character frames, each a second later than the one before (n is split into hours,
// minutes and seconds), then cuts the stream to exactly `characters`. For 10,000: 435 frames make
// 10,005 characters, the resize drops 5, and the last frame ends unfinished. The reserve of 23
// extra covers that overshoot.
ByteString frames(std::size_t characters) {
  ByteString stream;
  stream.reserve(characters + 23);
  for (int n = 0; stream.size() < characters; ++n) {
    char frame[32];
    std::snprintf(frame, sizeof frame, "12-16-26  abcd%02d:%02d:%02d\r", n / 3600 % 24, n / 60 % 60, n % 60);
    stream += frame;
  }
  stream.resize(characters);
  return stream;
}

struct Result {
  double seconds;
  long frames_shown;
  long clock_sets;
};

// Calls the handler exactly once per queued character. It counts updates of the Timedis control as
// frames shown, and clock settings through CountingClock.
Result run(std::size_t characters) {
  testing::FeedingPort port;
  port.queue(frames(characters));
  NullStore store;
  CountingClock clock;
  Silent silent;
  testing::NoTray tray;
  testing::HeadlessWindow window;
  ControlPanel panel(Services{port, store, clock, silent, silent, tray, window, silent});
  panel.state.Secctr = 2;
  panel.state.UpdateRate = 10;
  panel.controls.UpdateEnable.set_value(1);
  long shown = 0;
  panel.controls.Timedis.set_observer([&] { ++shown; });

  // Only the handler loop is timed. Building the stream and the panel stays outside the measured
  // interval.
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < characters; ++k) MSComm1_OnComm(panel);
  const auto stop = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(stop - start).count(), shown, clock.sets};
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  std::printf("Receive handler, in process, one event per character (best of %d runs)\n", repeats);
  std::printf("%12s %12s %14s %12s %10s %10s\n", "characters", "seconds", "characters/s", "ns/char", "frames",
              "clock sets");
  for (std::size_t characters : {std::size_t{10'000}, std::size_t{100'000}, std::size_t{1'000'000}}) {
    // Starts at 1e300 so the first run always replaces it. The frame and set counts printed always
    // come from the fastest run.
    Result best{1e300, 0, 0};
    for (int r = 0; r < repeats; ++r) {
      const Result result = run(characters);
      if (result.seconds < best.seconds) best = result;
    }
    // ns/char is seconds × 1e9 / characters; for example, 0.01 s over 10,000 characters gives 1000
    // ns.
    std::printf("%12zu %12.6f %14.0f %12.1f %10ld %10ld\n", characters, best.seconds,
                static_cast<double>(characters) / best.seconds, best.seconds * 1e9 / static_cast<double>(characters),
                best.frames_shown, best.clock_sets);
  }
  std::printf("At 9600 baud the line brings 960 characters a second.\n");
  return 0;
}
