// End-to-end latency of the receive road over a real pseudo-terminal: from
// the instant the frame's carriage return is written on the clock's side of
// the line to the instant the receive handler makes the clock-set call.
// The first 22 characters of each frame are written a millisecond before
// the carriage return, so that it arrives alone as at the end of a frame on
// a real line. The time is split where the port raises its event for the
// carriage return: before it, the kernel, the wake-up of the event loop and
// Qt's read; after it, the receive handler up to the clock call.
//
// The port wakes the event thread at once for a line's end while the line
// brings at most ten of them a second (a master clock sends one); a busier
// line is taken ten times a second, all that came meanwhile at once, which
// the clock update allows for (the read's time is stamped as it returns).
// The default gap keeps to that; a gap under 100 ms shows the coalescing.
//
//   receive_latency_bench [frames, default 200] [gap between frames in ms, default 150]
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "receive_road.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

double micros(Instant from, Instant to) { return std::chrono::duration<double, std::micro>(to - from).count(); }

void print(const char* what, const Summary& s) {
  std::printf("  %-40s median %7.1f us   p90 %7.1f us   p99 %7.1f us   max %8.1f us\n", what, s.median_us, s.p90_us,
              s.p99_us, s.max_us);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const long frames = argc > 1 ? std::atol(argv[1]) : 200;
  const long gap_ms = argc > 2 ? std::atol(argv[2]) : 150;
  if (frames < 1 || gap_ms < 0) {
    std::fprintf(stderr, "usage: receive_latency_bench [frames] [gap_ms]\n");
    return 2;
  }

  ReceiveRoad road(static_cast<std::size_t>(frames));
  // Frame 0 only primes the countdown; frames 1..N each make one clock call.
  std::vector<Instant> cr_written(static_cast<std::size_t>(frames + 1));
  std::vector<Instant> cr_event;
  cr_event.reserve(cr_written.size());
  road.port.on_comm = [&] {
    const Instant t = now();
    MSComm1_OnComm(road.panel);
    if (road.panel.state.RxWindow[22] == "\r") cr_event.push_back(t);
  };

  std::thread writer([&] {
    const int fd = road.line.fd();
    for (long i = 0; i <= frames; ++i) {
      const std::string frame = frame_number(i);
      write_all(fd, frame.data(), frame.size() - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      cr_written[static_cast<std::size_t>(i)] = now();
      write_all(fd, "\r", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QMetaObject::invokeMethod(
        &app, [&app] { app.quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  writer.join();

  const auto& calls = road.clock.calls;
  if (cr_event.size() != cr_written.size() || calls.size() != static_cast<std::size_t>(frames)) {
    std::fprintf(stderr, "frames lost: %zu carriage returns seen and %zu clock calls for %ld frames\n", cr_event.size(),
                 calls.size(), frames);
    return 1;
  }
  std::vector<double> total, delivery, handler;
  for (std::size_t i = 1; i < cr_written.size(); ++i) {
    total.push_back(micros(cr_written[i], calls[i - 1]));
    delivery.push_back(micros(cr_written[i], cr_event[i]));
    handler.push_back(micros(cr_event[i], calls[i - 1]));
  }
  std::printf("receive road latency over a pseudo-terminal, %ld frames, %ld ms apart\n", frames, gap_ms);
  print("CR written -> clock call", summarise(total));
  print("CR written -> port event (kernel, Qt)", summarise(delivery));
  print("port event -> clock call (handler)", summarise(handler));
  const Summary t = summarise(total);
  std::printf("goal: 99th percentile under 500 us: %s\n", t.p99_us < 500.0 ? "met" : "NOT met");
  return 0;
}
