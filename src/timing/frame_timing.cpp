/*
 * Keeps the panel's TimingState up to date as frames arrive and passes each accepted offset to the
 * time-service feeds. record_frame appends a FrameRecord to a bounded history, updates the
 * counters, clears the stale note, and then sends one sample to each feed. feed tracks each feed's
 * failure state, so the log line, the user notice and the recovery message come once per episode
 * rather than at every sample. check_frames_still_come reads last_frame, which record_frame sets,
 * to decide when the display goes stale.
 */
#include "timing/frame_timing.h"

#include <string>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/instant_text.h"
#include "core/io/time_service.h"

namespace tarvel {
namespace {

// A Failure from send stops here: it is logged and perhaps told, and the sample is not counted as
// sent; the remaining feeds still get theirs.
void feed(ControlPanel& panel, FeedState& state, const TimeSample& sample) {
  TimeServiceFeed& feed = *state.feed;
  try {
    feed.send(sample);
  } catch (const Failure& failure) {
    // Logged when it begins or changes its kind, not at every change of its
    // details (the arrival a sample carries); told once by its kind.
    if (!state.failing || state.failing_kind != failure.kind())
      panel.io.log.warning("feed " + feed.describe() + ": " + failure.description());
    state.failing = failure.description();
    state.failing_kind = failure.kind();
    state.last_failure = failure.description();
    // The notice is shown only when feed_failures.first returns true for this feed and failure
    // kind at the current monotonic time; failure_told remembers that it was shown, so that the
    // recovery is told as well.
    if (panel.feed_failures.first(feed.describe() + ": " + failure.kind(), panel.io.clock.monotonic_now())) {
      panel.io.notifier.notice("Tarvel could not hand the time to the system's time service: " + failure.description() +
                               times_met_text(panel.feed_failures.times_met()));
      state.failure_told = true;
    }
    return;
  }
  ++state.samples_sent;
  // The first good send after a failure clears the failing state, logs the recovery and resets
  // feed_failures; good news goes out only when the failure had been told.
  if (!state.failing) return;
  state.failing.reset();
  panel.io.log.line("feed " + feed.describe() + " works again");
  panel.feed_failures.reset();
  if (state.failure_told) {
    state.failure_told = false;
    panel.io.notifier.good_news("The system's time service gets the master clock's time again through " +
                                feed.describe() + ".");
  }
}

}  // namespace

void record_frame(ControlPanel& panel, const CompleteFrame& frame) {
  TimingState& timing = panel.timing;
  FrameRecord record;
  record.arrival = frame.arrival;
  if (frame.true_time) record.offset = *frame.true_time - frame.arrival.realtime;
  record.follows_previous = frame.follows_previous;
  record.after_gap = frame.after_gap;
  record.clock_set = frame.clock_set;
  timing.frames.push_back(record);
  while (timing.frames.size() > TimingState::kFramesKept) timing.frames.pop_front();
  ++timing.frames_received;
  // A frame after a gap counts there and not as rejected, even though it does not follow the frame
  // before.
  if (frame.after_gap) {
    ++timing.frames_after_gap;
  } else if (!frame.follows_previous) {
    ++timing.frames_rejected;
  }
  timing.last_frame = frame.arrival.monotonic;
  timing.last_frame_realtime = frame.arrival.realtime;
  if (frame.update) timing.last_update = *frame.update;
  // Any complete frame clears the link problem and the stale note that check_frames_still_come
  // sets on the display and in the tray.
  timing.link_problem.clear();
  panel.controls.Timedis.set_stale_note("");
  panel.io.tray.set_state_line("");

  // What the clock update would set the clock from, as the time service's sample.
  if (!frame.follows_previous || !frame.date || frame.before_floor || !record.offset) return;
  const TimeSample sample{to_timespec(frame.arrival.realtime),
                          static_cast<double>(*record.offset) / kNanosecondsPerSecond};
  for (FeedState& state : timing.feeds) feed(panel, state, sample);
}

void record_failed_frame_test(ControlPanel& panel) { ++panel.timing.frames_failed_test; }

void record_link_problem(ControlPanel& panel, const std::string& why) { panel.timing.link_problem = why; }

void check_frames_still_come(ControlPanel& panel) {
  const TimingState& timing = panel.timing;
  // Measured on the monotonic clock, so a step of the system clock does not change the quiet time.
  const Nanoseconds quiet = panel.io.clock.monotonic_now() - timing.last_frame;
  if (quiet < kStaleAfter) return;
  std::string note = timing.last_frame_realtime != 0
                         ? "No frame from the master clock since " + local_time_text(timing.last_frame_realtime)
                         : "No frame from the master clock since Tarvel started";
  // Whole seconds, cut: 75.9 s of quiet shows as "75 s".
  note += " (" + std::to_string(quiet / kNanosecondsPerSecond) + " s)";
  if (!timing.link_problem.empty()) note += ": " + timing.link_problem;
  panel.controls.Timedis.set_stale_note(note);
  panel.io.tray.set_state_line(note);
}

}  // namespace tarvel
