// What the system's time service makes of Tarvel's samples: a private
// chronyd -x (which never controls the clock, and runs without the right to)
// with a SOCK and an SHM reference clock, fed by Tarvel's receive road (the
// real serial port over a pseudo-terminal, the real timing and the real
// feeds) from a master clock that runs a known offset ahead of the PC. The
// master clock marks each second with the first character of its frame and
// paces the characters at line speed; Tarvel is given that line delay. After
// 64 samples, chronyd's estimate of each source is set against the truth.
//
//   time_service_bench [master clock ahead, ms; default 5] [samples; default 64]
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "feeds/chrony_sock_feed.h"
#include "feeds/ntp_shm_feed.h"
#include "receive_road.h"
#include "support/private_chronyd.h"
#include "timing/frame_timing.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

constexpr Nanoseconds kCharacter = 1'041'667;  // one character at 9600 baud, 8N1
constexpr Nanoseconds kLineDelay = 23 * kCharacter;

void sleep_until_realtime(Nanoseconds when) {
  const timespec t = to_timespec(when);
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

Nanoseconds realtime_now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return to_nanoseconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double ahead_ms = argc > 1 ? std::atof(argv[1]) : 5.0;
  const long samples = argc > 2 ? std::atol(argv[2]) : 64;
  std::string why_not;
  std::optional<testing::ChronyTools> tools;
  try {
    tools = testing::find_chrony_tools(why_not);
  } catch (const std::exception& e) {
    why_not = e.what();
  }
  if (!tools) {
    std::fprintf(stderr, "no chronyd: %s\n", why_not.c_str());
    return 2;
  }
  testing::PrivateChronyd chronyd(*tools);
  ChronySockFeed sock(chronyd.sock_path());
  NtpShmFeed shm(chronyd.shm_unit());

  ReceiveRoad road(static_cast<std::size_t>(samples + 2));
  road.panel.controls.UpdateEnable.set_value(0);  // the time service's job, not Tarvel's
  road.panel.line_delay = kLineDelay;
  for (TimeServiceFeed* feed : {static_cast<TimeServiceFeed*>(&sock), static_cast<TimeServiceFeed*>(&shm)}) {
    FeedState state;
    state.feed = feed;
    road.panel.timing.feeds.push_back(state);
  }
  road.panel.on_complete_frame = [&](const CompleteFrame& frame) { record_frame(road.panel, frame); };
  road.port.on_comm = [&] { MSComm1_OnComm(road.panel); };

  const auto ahead = static_cast<Nanoseconds>(std::llround(ahead_ms * 1e6));
  std::thread writer([&] {
    // The master clock's second T goes out when the PC reads T - ahead.
    Nanoseconds second = (realtime_now() + ahead) / kNanosecondsPerSecond * kNanosecondsPerSecond;
    for (long i = 0; i < samples + 2; ++i) {
      second += kNanosecondsPerSecond;
      const std::time_t named = static_cast<std::time_t>(second / kNanosecondsPerSecond);
      std::tm local{};
      localtime_r(&named, &local);
      const std::string frame = clocksim::build_time_frame(local);
      for (std::size_t k = 0; k < frame.size(); ++k) {
        sleep_until_realtime(second - ahead + static_cast<Nanoseconds>(k + 1) * kCharacter);
        write_all(road.line.fd(), &frame[k], 1);
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // chronyd's last poll
    QMetaObject::invokeMethod(
        &app, [&app] { app.quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  writer.join();

  std::printf("the time service fed by Tarvel: a master clock %.3f ms ahead, %ld frames, chronyd -x\n", ahead_ms,
              samples);
  std::printf("  samples sent: %zu to %s, %zu to %s\n", road.panel.timing.feeds[0].samples_sent,
              sock.describe().c_str(), road.panel.timing.feeds[1].samples_sent, shm.describe().c_str());
  const double truth_ms = -ahead_ms;  // chronyd: the local clock minus the source
  bool met = true;
  for (const auto& stats : chronyd.sourcestats()) {
    const double offset_ms = stats.offset * 1e3;
    const double error_ms = offset_ms - truth_ms;
    std::printf("  %s: %d samples, estimated offset %+.3f ms (truth %+.3f ms, off by %+.3f ms), std dev %.3f ms\n",
                stats.refid.c_str(), stats.samples, offset_ms, truth_ms, error_ms, stats.std_dev * 1e3);
    met = met && std::fabs(error_ms) < 0.5;
  }
  std::printf("goal: within 0.5 ms of the truth: %s\n", met ? "met" : "NOT met");
  return 0;
}
