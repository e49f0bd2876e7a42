// A soak of the receive road in a flood: 400 MB of noise (no line ends) into
// the serial port as fast as a pseudo-terminal takes it, far more than a
// 9600 baud line brings, then a good frame.
//
//   line_flood_bench [--megabytes N] [--real]
//
// In process (the default): the real serial port with its reader thread and
// the real receive handler on a pseudo-terminal (receive_road.h; the clock a
// double), and a timer every 10 ms in the same event loop, as the program's
// own timers. Printed: the longest gap between two runs of the timer (the
// longest stall of the event loop), this process's resident memory before
// the flood, at its peak during it and after it, the bytes dropped, and
// whether the good frame after the flood was read.
//
// With --real: the real program (build/tarvel) headless on a settings file
// of its own ("Enable Time Update" unticked, without the right to set the
// clock).
// Printed: its resident memory before, at its peak (VmHWM, the start
// included) and after, whether it told the good frame after the flood, and
// how long it took to end on SIGTERM in the middle of a second flood.
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "receive_road.h"
#include "soak_support.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

struct Args {
  long long megabytes = 400;
  bool real = false;
};

long self_kib(const char* field) { return status_kib(::getpid(), field); }

// Noise without a line's end, `bytes` of it, until `stop` is set.
void write_noise(int fd, long long bytes, const std::atomic<bool>& stop) {
  std::mt19937 random(5);
  std::string chunk(64 * 1024, ' ');
  for (long long done = 0; done < bytes && !stop;) {
    for (char& c : chunk) c = static_cast<char>(' ' + random() % 90);
    for (std::size_t at = 0; at < chunk.size() && !stop;) {
      const ssize_t n = ::write(fd, chunk.data() + at, chunk.size() - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        done += n;
      } else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    }
  }
}

int in_process(const Args& args, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ReceiveRoad road(16);
  std::size_t frames = 0;
  road.panel.on_complete_frame = [&](const CompleteFrame&) { ++frames; };
  road.panel.controls.UpdateEnable.set_value(0);
  const long before = self_kib("VmRSS");
  long peak = before;

  std::atomic<bool> written{false};
  const std::atomic<bool> never{false};
  const auto start = Steady::now();
  double writing_s = 0;
  std::thread writer([&] {
    write_noise(road.line.fd(), args.megabytes << 20, never);
    writing_s = seconds_between(start, Steady::now());
    written = true;
  });

  QTimer timer;
  timer.setInterval(10);
  auto last = Steady::now();
  double longest_ms = 0;
  // The event thread's own processor time in that gap: on a machine with
  // more work than processors a gap also holds waiting for one.
  Nanoseconds last_work = testing::read_clock(CLOCK_THREAD_CPUTIME_ID);
  double most_work_ms = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Steady::now();
    const Nanoseconds work = testing::read_clock(CLOCK_THREAD_CPUTIME_ID);
    longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
    most_work_ms = std::max(most_work_ms, static_cast<double>(work - last_work) / 1e6);
    last = now;
    last_work = work;
    peak = std::max(peak, self_kib("VmRSS"));
    if (written && frames == 0) {
      const std::string frame = frame_number(1);
      write_all(road.line.fd(), frame.data(), frame.size());
    }
    if (frames > 0) app.quit();
  });
  timer.start();
  QTimer::singleShot(600'000, &app, &QCoreApplication::quit);
  app.exec();
  writer.join();
  const long after = self_kib("VmRSS");

  std::printf("line_flood_bench: %lld MB of noise through the serial port and the receive handler, in process\n",
              args.megabytes);
  std::printf("written in %.1f s (%.0f MB a second taken by the pseudo-terminal)\n", writing_s,
              static_cast<double>(args.megabytes) / writing_s);
  std::printf("longest stall of the event loop (a 10 ms timer): %.1f ms, of which the event thread worked %.1f ms\n",
              longest_ms, most_work_ms);
  std::printf("bytes dropped, the oldest first: %llu\n", static_cast<unsigned long long>(road.port.bytes_dropped()));
  std::printf("resident memory (VmRSS) before: %ld KiB; peak during the flood: %ld KiB; after: %ld KiB (%+ld KiB)\n",
              before, peak, after, after - before);
  std::printf("the good frame after the flood was read: %s\n", frames > 0 ? "yes" : "NO");
  return frames > 0 ? 0 : 1;
}

int real_process(const Args& args) {
  TempDir folder;
  clocksim::LineDevice line = clocksim::LineDevice::open_pty();
  const std::string settings = folder.file("service/Tarvel.ini");
  write_com1_settings(settings, line.peer_path());
  HeadlessTarvel tarvel(settings, folder.path());
  if (tarvel.errors().wait_for("opened Com1", 0, 20) < 0) {
    std::fprintf(stderr, "tarvel did not open Com1; it said:\n%s", tarvel.errors().bytes().c_str());
    return 1;
  }
  const pid_t pid = tarvel.pid();
  const long before = status_kib(pid, "VmRSS");
  const std::atomic<bool> never{false};
  const auto start = Steady::now();
  write_noise(line.fd(), args.megabytes << 20, never);
  const double writing_s = seconds_between(start, Steady::now());
  const std::string frame = frame_number(1);
  write_all(line.fd(), frame.data(), frame.size());
  const bool told = tarvel.errors().wait_for("receives the time from Com1", 0, 60) >= 0;
  const double frame_s = seconds_between(start, Steady::now()) - writing_s;
  const long after = status_kib(pid, "VmRSS");
  const long peak = status_kib(pid, "VmHWM");

  std::atomic<bool> stop{false};
  std::thread second([&] { write_noise(line.fd(), args.megabytes << 20, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto sent = Steady::now();
  const int status = tarvel.stop();
  const double stop_ms = 1000 * seconds_between(sent, Steady::now());
  stop = true;
  second.join();

  std::printf("line_flood_bench: %lld MB of noise through headless tarvel on a pseudo-terminal\n", args.megabytes);
  std::printf("written in %.1f s (%.0f MB a second taken by the pseudo-terminal)\n", writing_s,
              static_cast<double>(args.megabytes) / writing_s);
  std::printf(
      "tarvel resident memory (VmRSS) before: %ld KiB; peak (VmHWM, the start included): %ld KiB; after: %ld "
      "KiB (%+ld KiB)\n",
      before, peak, after, after - before);
  std::printf("the good frame after the flood told by tarvel: %s (%.2f s after the last noise)\n", told ? "yes" : "NO",
              frame_s);
  std::printf("tarvel ended %.0f ms after SIGTERM amid a second flood, with status %d\n", stop_ms,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return told && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--megabytes" && i + 1 < argc) args.megabytes = std::atoll(argv[++i]);
    else if (a == "--real") args.real = true;
    else {
      std::fprintf(stderr, "usage: line_flood_bench [--megabytes N] [--real]\n");
      return 2;
    }
  }
  if (args.megabytes < 1) return 2;
  return args.real ? real_process(args) : in_process(args, argc, argv);
}
