#include "program/timing_runner.h"

#include "core/control_panel.h"
#include "feeds/chrony_sock_feed.h"
#include "feeds/ntp_shm_feed.h"

namespace tarvel {

TimingRunner::TimingRunner(ControlPanel& panel) {
  TimingState& timing = panel.timing;
  if (!timing.chrony_socket.empty()) feeds_.push_back(std::make_unique<ChronySockFeed>(timing.chrony_socket));
  if (timing.ntp_shm_unit) feeds_.push_back(std::make_unique<NtpShmFeed>(*timing.ntp_shm_unit));
  for (const auto& feed : feeds_) {
    FeedState state;
    state.feed = feed.get();
    timing.feeds.push_back(state);
    panel.io.log.line("feeding the system's time service through " + feed->describe());
  }
  // Frames are expected from now on.
  timing.last_frame = panel.io.clock.monotonic_now();
  seconds_.setInterval(1000);
  QObject::connect(&seconds_, &QTimer::timeout, [&panel] {
    if (panel.on_second) panel.on_second();
  });
  seconds_.start();
}

}  // namespace tarvel
