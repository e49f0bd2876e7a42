// How exactly Tarvel measures the PC's offset from the master clock, over a
// real pseudo-terminal, against the floor of a bare reader.
//
// A writer thread plays the master clock: it sends frames with their
// characters paced at line speed (one every 1/960 s, each with its own
// write), the first character marking the second the frame names, so that
// the carriage return completes 23.958 ms after it: the line delay Tarvel is
// given. The same frames go, character by character, to a second
// pseudo-terminal read by a bare poll()/read() loop in a thread of its own:
// the floor, in the same run. For each frame the true offset is known (the
// instant the frame names, plus the line delay, minus the PC's time when its
// carriage return was written), and the figure is |measured - true|: the
// offset Tarvel's receive road keeps (the real Qt serial port and the real
// timing code), and for the floor the time from the write to the read.
// The frames name consecutive seconds, sent faster than real time (the
// truth is per frame, so that is no matter), to have many frames soon.
//
//   offset_measurement_bench [frames, default 1000] [frames a second, default 20]
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "receive_road.h"
#include "timing/frame_timing.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

constexpr Nanoseconds kLineDelay = 23'958'333;  // 23 characters of 10 bits at 9600 baud
constexpr Nanoseconds kCharacter = 1'041'667;   // one character at 9600 baud, 8N1

Nanoseconds clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return to_nanoseconds(t);
}

void sleep_until_monotonic(Nanoseconds when) {
  const timespec t = to_timespec(when);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// The floor: the slave end read with poll() and read(), each carriage
// return stamped with the PC's time as the read returns.
class BareReader {
 public:
  explicit BareReader(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open " + device);
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
    thread_ = std::thread([this] { run(); });
  }
  ~BareReader() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::vector<Nanoseconds> carriage_returns;

 private:
  void run() {
    char buffer[64];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      const Nanoseconds now = clock_ns(CLOCK_REALTIME);
      for (ssize_t k = 0; k < n; ++k)
        if (buffer[k] == '\r') carriage_returns.push_back(now);
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<double> abs_micros(const std::vector<Nanoseconds>& errors) {
  std::vector<double> us;
  for (const Nanoseconds e : errors) us.push_back(std::abs(static_cast<double>(e)) / 1e3);
  return us;
}

void print(const char* what, const Summary& s) {
  std::printf("  %-34s median %7.1f us   p90 %7.1f us   p99 %7.1f us   max %8.1f us\n", what, s.median_us, s.p90_us,
              s.p99_us, s.max_us);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const long frames = argc > 1 ? std::atol(argv[1]) : 1000;
  const double rate = argc > 2 ? std::atof(argv[2]) : 20;
  if (frames < 1 || !(rate > 0 && rate <= 35)) {
    std::fprintf(stderr, "usage: offset_measurement_bench [frames] [frames a second, at most 35]\n");
    return 2;
  }

  ReceiveRoad road(static_cast<std::size_t>(frames));
  road.panel.controls.UpdateEnable.set_value(0);  // measuring only
  road.panel.line_delay = kLineDelay;
  road.panel.on_complete_frame = [&](const CompleteFrame& frame) { record_frame(road.panel, frame); };
  road.port.on_comm = [&] { MSComm1_OnComm(road.panel); };
  clocksim::LineDevice floor_line = clocksim::LineDevice::open_pty();
  BareReader floor(floor_line.peer_path());

  // The frames name the seconds from the next one on.
  const std::time_t first = std::time(nullptr) + 1;
  std::vector<Nanoseconds> named(static_cast<std::size_t>(frames));
  std::vector<Nanoseconds> written_tarvel(named.size()), written_floor(named.size());
  std::thread writer([&] {
    const Nanoseconds period = static_cast<Nanoseconds>(1e9 / rate);
    Nanoseconds start = clock_ns(CLOCK_MONOTONIC) + 100'000'000;
    for (long i = 0; i < frames; ++i, start += period) {
      std::tm local{};
      const std::time_t second = first + i;
      localtime_r(&second, &local);
      const std::string frame = clocksim::build_time_frame(local);
      named[static_cast<std::size_t>(i)] = static_cast<Nanoseconds>(second) * kNanosecondsPerSecond;
      for (std::size_t k = 0; k < frame.size(); ++k) {
        sleep_until_monotonic(start + static_cast<Nanoseconds>(k + 1) * kCharacter);
        if (frame[k] == '\r') written_tarvel[static_cast<std::size_t>(i)] = clock_ns(CLOCK_REALTIME);
        write_all(road.line.fd(), &frame[k], 1);
        if (frame[k] == '\r') written_floor[static_cast<std::size_t>(i)] = clock_ns(CLOCK_REALTIME);
        write_all(floor_line.fd(), &frame[k], 1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QMetaObject::invokeMethod(
        &app, [&app] { app.quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  writer.join();

  const auto& kept = road.panel.timing.frames;
  if (kept.size() != named.size() || floor.carriage_returns.size() != named.size()) {
    std::fprintf(stderr, "frames lost: Tarvel kept %zu, the floor read %zu carriage returns, of %ld\n", kept.size(),
                 floor.carriage_returns.size(), frames);
    return 1;
  }
  std::vector<Nanoseconds> tarvel_errors, floor_errors;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!kept[i].offset) {
      std::fprintf(stderr, "frame %zu has no offset\n", i);
      return 1;
    }
    const Nanoseconds truth = named[i] + kLineDelay - written_tarvel[i];
    tarvel_errors.push_back(*kept[i].offset - truth);
    floor_errors.push_back(floor.carriage_returns[i] - written_floor[i]);
  }
  const Summary tarvel = summarise(abs_micros(tarvel_errors));
  const Summary bare = summarise(abs_micros(floor_errors));
  std::printf("offset measurement error, |measured - true|, %ld frames at %.0f a second, characters at line speed\n",
              frames, rate);
  print("Tarvel (Qt serial port, timing)", tarvel);
  print("floor (bare poll/read)", bare);
  const bool under = tarvel.p99_us < 200.0;
  const bool near_floor = tarvel.p99_us <= 1.5 * bare.p99_us;
  std::printf("goal: 99th percentile under 200 us: %s; within 1.5x of the floor (%.2fx): %s\n",
              under ? "met" : "NOT met", tarvel.p99_us / bare.p99_us, near_floor ? "met" : "NOT met");
  return 0;
}
