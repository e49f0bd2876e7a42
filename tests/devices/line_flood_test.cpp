// A flood on the line: 50 MB of noise into the port as fast as a
// pseudo-terminal takes it, far more than a 9600 baud line can bring. The
// event loop keeps its pace (a 10 ms timer runs again before the loop has
// worked 100 ms), memory comes back, and the first good frame after the
// flood is read and used.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "support/link_fixture.h"
#include "support/process_figures.h"
#include "support/pty_pair.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::LinkFixture;
using testing::PtyPair;
using testing::pump_until;
using testing::read_clock;

TEST(LineFlood, TimersKeepTheirPaceMemoryComesBackAndTheFirstGoodFrameIsUsed) {
  PtyPair pty;
  LinkFixture f{{{1, pty.slave_path()}}};
  f.select_port(1);
  ASSERT_TRUE(f.port.is_open());
  std::size_t frames = 0;
  f.panel.on_complete_frame = [&, timing = f.panel.on_complete_frame](const CompleteFrame& frame) {
    ++frames;
    timing(frame);
  };
  const long resident_before = testing::resident_kib();

  // Noise without a line's end, so that no frame can come of it.
  constexpr std::size_t kFloodBytes = 50u << 20;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    std::mt19937 random(7);
    std::string chunk(64 * 1024, ' ');
    for (std::size_t done = 0; done < kFloodBytes; done += chunk.size()) {
      for (char& c : chunk) c = static_cast<char>(' ' + random() % 90);
      pty.write(chunk);
    }
    written = true;
  });

  // A timer at 10 ms, as the program's own timers: the longest gap between
  // two of its runs while the flood lasts, and the most work the event
  // thread did in one gap (its own processor time). On a busy machine the
  // thread may wait for a processor as well; that is no stall of the loop.
  QTimer timer;
  timer.setInterval(10);
  auto last = std::chrono::steady_clock::now();
  Nanoseconds last_work = read_clock(CLOCK_THREAD_CPUTIME_ID);
  std::chrono::steady_clock::duration longest{};
  Nanoseconds most_work = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    const Nanoseconds work = read_clock(CLOCK_THREAD_CPUTIME_ID);
    longest = std::max(longest, now - last);
    most_work = std::max(most_work, work - last_work);
    last = now;
    last_work = work;
  });
  timer.start();
  last = std::chrono::steady_clock::now();
  last_work = read_clock(CLOCK_THREAD_CPUTIME_ID);
  const bool flood_written = pump_until([&] { return written.load(); }, 120s);
  writer.join();
  ASSERT_TRUE(flood_written);
  timer.stop();
  std::printf("longest gap between two timer runs: %lld ms, with %lld ms of the event thread's work\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()),
              static_cast<long long>(most_work / 1'000'000));
  EXPECT_LT(most_work, 100'000'000) << "the event loop worked on the line for " << most_work / 1'000'000
                                    << " ms without running its timers";
  EXPECT_LT(longest, 1s);
  EXPECT_GT(f.port.bytes_dropped(), 0u) << "a pseudo-terminal brings more than the handler takes";

  // After it, the first good frame is read and used.
  pty.write("12-16-26  LOC 10:00:01\r");
  ASSERT_TRUE(pump_until([&] { return frames == 1; }, 10s));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:01");
  EXPECT_EQ(f.panel.timing.frames_received, 1u);
  if (testing::kMemoryFiguresHold) {
    EXPECT_LT(testing::resident_kib() - resident_before, 10 * 1024)
        << "resident memory before the flood: " << resident_before << " KiB";
  }
}

}  // namespace
}  // namespace tarvel
