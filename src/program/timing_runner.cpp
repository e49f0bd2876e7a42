#include "program/timing_runner.h"

#include "composition/startup.h"
#include "core/control_panel.h"
#include "feeds/feed_table.h"

namespace tarvel {

TimingRunner::TimingRunner(ControlPanel& panel) {
  TimingState& timing = panel.timing;
  timing.where_feeds_are_set = where_feeds_are_set();
  FeedsMade made = feeds_from_settings(panel.io.store);
  // A setting that does not read is told as the load tells its own.
  for (const std::string& refusal : made.refusals) {
    panel.io.alerts.beep();
    panel.io.alerts.warning(refusal);
  }
  feeds_ = std::move(made.feeds);
  for (const auto& feed : feeds_) {
    FeedState state;
    state.feed = feed.get();
    timing.feeds.push_back(state);
    panel.io.log.line("feeding the system's time service through " + feed->describe());
  }
  warn_of_two_steering_the_clock(panel);
  // Frames are expected from now on.
  timing.last_frame = panel.io.clock.monotonic_now();
  seconds_.setInterval(1000);
  QObject::connect(&seconds_, &QTimer::timeout, [&panel] {
    if (panel.on_second) panel.on_second();
  });
  seconds_.start();
}

}  // namespace tarvel
