#include "link/clock_update.h"

#include <cmath>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/instant_text.h"
#include "core/number_reading.h"
#include "core/save_setting.h"
#include "link/clock_target.h"
#include "link/clock_texts.h"
#include "link/frame_reading.h"
#include "link/handed_on.h"

namespace tarvel {
namespace {

// A date alone is set keeping the PC's time of day; within this long of the
// PC's midnight the two may belong to different days, and the date waits.
constexpr int kNearMidnightSeconds = 10 * 60;

void tell(ControlPanel& panel, OnceReport& told, const std::string& what, const Failure& failure) {
  if (!told.first(failure.kind(), panel.io.clock.monotonic_now())) return;
  panel.io.notifier.notice(what + failure.description() + times_met_text(told.times_met()));
}

void tell_not_set(ControlPanel& panel, OnceReport& told, const Failure& failure) {
  tell(panel, told, "Tarvel could not set the PC's clock: ", failure);
}

// Whether the PC's local time of day lies within kNearMidnightSeconds of midnight.
bool near_midnight(Nanoseconds now) {
  const int second = seconds_of_day(local_time_of(to_timespec(now)));
  return second < kNearMidnightSeconds || second > kSecondsPerDay - kNearMidnightSeconds;
}

// The instant to set: the true time when the frame's carriage return
// arrived, plus the time gone since; for a frame without time, its date at
// the PC's own time of day.
Nanoseconds target_of(ControlPanel& panel, const CompleteFrame& frame) {
  SystemClock& clock = panel.io.clock;
  if (frame.true_time) return *frame.true_time + (clock.monotonic_now() - frame.arrival.monotonic);
  return to_nanoseconds(instant_on_date_keeping_time_of_day(to_timespec(clock.now()), *frame.date));
}

// The update's outcome, handed on with the frame: set, or why not.
void record_update(CompleteFrame& frame, Nanoseconds when, std::string result) {
  frame.update = ClockUpdateRecord{when, std::move(result)};
}

void not_set(ControlPanel& panel, CompleteFrame& frame, OnceReport& told, const Failure& failure) {
  record_update(frame, panel.io.clock.now(), "not set: " + failure.description());
  tell_not_set(panel, told, failure);
}

void set_clock(ControlPanel& panel, FrameReading& reading) {
  CompleteFrame& frame = reading.frame;
  const PanelState& state = panel.state;
  // Nothing to set: the reading failures say why.
  if (!frame.time && !frame.date) {
    if (reading.time_failure) not_set(panel, frame, panel.frame_failures, *reading.time_failure);
    if (reading.date_failure) not_set(panel, frame, panel.frame_failures, *reading.date_failure);
    return;
  }
  // The line has no checksum: a frame garbled on it has the right form and
  // wrong digits. A frame that names the second after the one before it is
  // worth setting the clock from; any other is not.
  if (!frame.follows_previous) {
    not_set(panel, frame, panel.clock_failures,
            Failure("the master clock's frame " + quoted_frame(state.DateString, state.TimeString) +
                        " does not name the second after the frame before it, so it may have been garbled "
                        "on the line. The clock is set from the next frame that does.",
                    kFramesDisagree));
    return;
  }
  if (frame.time && !frame.instant) {
    not_set(panel, frame, panel.clock_failures, *reading.instant_failure);
    return;
  }
  SystemClock& clock = panel.io.clock;
  const Nanoseconds before = clock.now();
  if (!frame.time && near_midnight(before)) return;
  const Nanoseconds target = target_of(panel, frame);
  try {
    clock.set(target);
  } catch (const Failure& failure) {
    not_set(panel, frame, panel.clock_failures, failure);
    return;
  }
  frame.clock_set = true;
  panel.clock_failures.reset();
  record_update(frame, before, "set, a step of " + milliseconds_text(target - before));
  panel.io.log.line("set the PC's clock from the master clock's frame " +
                    quoted_frame(state.DateString, state.TimeString) + ": it read " + local_text(before) + ", now " +
                    local_text(target) + ", a step of " + milliseconds_text(target - before) + ".");
  // The part that did not read is told once, and again after it read.
  if (!frame.time && reading.time_failure) {
    tell(panel, panel.frame_failures, "Tarvel set the PC's date but not its time of day: ", *reading.time_failure);
  }
  if (!frame.date && reading.date_failure) {
    tell(panel, panel.frame_failures, "Tarvel set the PC's time of day but not its date: ", *reading.date_failure);
  }
}

}  // namespace

void clock_update(ControlPanel& panel, const ArrivalTime& arrival) {
  PanelState& state = panel.state;
  // Every complete frame is read, so that the next can be checked against it.
  FrameReading reading = read_complete_frame(state.DateString, state.TimeString, arrival, panel.previous_frame);
  if (reading.frame.instant) reading.frame.true_time = *reading.frame.instant + panel.line_delay;
  panel.previous_frame = reading.frame;
  if (reading.frame.time) panel.frame_failures.reset(kTimeUnreadable);
  if (reading.frame.date) {
    panel.frame_failures.reset(kDateUnreadable);
    panel.frame_failures.reset(kDateAmbiguous);
  }

  state.Secctr = static_cast<std::int16_t>(state.Secctr - 1);
  if (state.Secctr == 0) {
    // Reloaded whether or not updating is allowed.
    state.Secctr = state.UpdateRate;
    if (panel.controls.UpdateEnable.value() == 1) set_clock(panel, reading);
  }
  hand_on_frame(panel, reading.frame);
}

std::int16_t update_rate_of(const std::string& text) {
  const double period = round_half_even(std::fabs(leading_number(text)));
  // Typing stops at four digits; a longer text set otherwise keeps the
  // longest period the countdown can hold.
  if (!(period <= 32767.0)) return 32767;
  const auto rate = static_cast<std::int16_t>(period);
  return rate == 0 ? std::int16_t{1} : rate;
}

void UpdateVal_Change(ControlPanel& panel) {
  panel.state.UpdateRate = update_rate_of(panel.controls.UpdateVal.text());
  save_setting_reported(panel, Setting::UpdatePeriod, std::to_string(panel.state.UpdateRate));
}

void UpdateEnable_Click(ControlPanel& panel) {
  save_setting_reported(panel, Setting::Enabled, std::to_string(panel.controls.UpdateEnable.value()));
}

}  // namespace tarvel
