#include "link/clock_update.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/instant_text.h"
#include "core/number_reading.h"
#include "core/save_setting.h"
#include "link/clock_target.h"
#include "link/clock_texts.h"
#include "link/date_order.h"
#include "link/frame_reading.h"
#include "link/handed_on.h"
#include "link/update_log.h"

namespace tarvel {
namespace {

// The kinds of the outcomes told once: a frame that names nothing to set, a
// date alone near the PC's midnight, a first frame after a gap, a date
// before this Tarvel was made.
constexpr const char* kNothingNamed = "nothing named";
constexpr const char* kNearMidnight = "date alone near midnight";
constexpr const char* kFirstAfterGap = "first frame after a gap";
constexpr const char* kBeforeFloor = "date before the floor";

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
// the PC's own time of day (which throws in the hour skipped that day).
Nanoseconds target_of(ControlPanel& panel, const CompleteFrame& frame) {
  SystemClock& clock = panel.io.clock;
  if (frame.true_time) return *frame.true_time + (clock.monotonic_now() - frame.arrival.monotonic);
  return to_nanoseconds(instant_on_date_keeping_time_of_day(to_timespec(clock.now()), *frame.date));
}

// The update's outcome, handed on with the frame: set, or why not.
void record_update(CompleteFrame& frame, Nanoseconds when, std::string result) {
  frame.update = ClockUpdateRecord{when, std::move(result)};
}

// Recorded, and told once by its kind through `told` (nullptr: the log
// says it instead).
void not_set(ControlPanel& panel, CompleteFrame& frame, OnceReport* told, const Failure& failure) {
  record_update(frame, panel.io.clock.now(), "not set: " + failure.description());
  note_update_failed(panel);
  if (told != nullptr) {
    tell_not_set(panel, *told, failure);
  } else {
    panel.io.log.line("did not set the PC's clock: " + failure.description());
  }
}

Failure before_floor_failure(const PanelState& state, const CompleteFrame& frame) {
  return Failure("the master clock's frame " + quoted_frame(state.DateString, state.TimeString) + " names " +
                     in_words(*frame.date) + ", before " + in_words(date_floor()) +
                     ", when this Tarvel was made, so it can only be wrong: Tarvel sets nothing and hands "
                     "nothing to the time service from such a frame. A GPS receiver that lost 1,024 weeks (the "
                     "week number rollover of older receivers) dates its frames about 19.6 years back; the "
                     "master clock's receiver may need new firmware.",
                 kBeforeFloor);
}

// A frame that does not follow the one before is not set from; the next
// frame that does sets the clock, whatever the countdown.
void refuse_unfollowed(ControlPanel& panel, CompleteFrame& frame) {
  const PanelState& state = panel.state;
  panel.update_memory.retry = true;
  const std::string named = quoted_frame(state.DateString, state.TimeString);
  if (frame.after_gap) {
    // Nothing is wrong: a start, a port change, a recovery or a pause.
    not_set(panel, frame, nullptr,
            Failure("the first frame after a gap is not used: " + named +
                        " has no frame before it to agree with (after the start, a port change, a recovery of "
                        "the port or " +
                        std::to_string(kGapBetweenFrames / kNanosecondsPerSecond) +
                        " s without frames). The clock is set from the next frame that follows it.",
                    kFirstAfterGap));
    return;
  }
  // The line has no checksum: a frame garbled on it has the right form and
  // wrong digits.
  not_set(panel, frame, &panel.clock_failures,
          Failure("the master clock's frame " + named +
                      " does not name the second after the frame before it, so it may have been garbled "
                      "on the line. The clock is set from the next frame that does.",
                  kFramesDisagree));
}

void set_clock(ControlPanel& panel, FrameReading& reading) {
  CompleteFrame& frame = reading.frame;
  const PanelState& state = panel.state;
  panel.update_memory.retry = false;
  // Nothing to set: the reading failures say why.
  if (!frame.time && !frame.date) {
    if (reading.time_failure) not_set(panel, frame, &panel.frame_failures, *reading.time_failure);
    if (reading.date_failure) not_set(panel, frame, &panel.frame_failures, *reading.date_failure);
    if (!reading.time_failure && !reading.date_failure) {
      not_set(panel, frame, &panel.frame_failures,
              Failure("the master clock's frame " + quoted_frame(state.DateString, state.TimeString) +
                          " names neither a time of day nor a date, as it sends while its receiver has no time.",
                      kNothingNamed));
    }
    return;
  }
  if (frame.before_floor) {
    not_set(panel, frame, &panel.frame_failures, before_floor_failure(state, frame));
    return;
  }
  if (!frame.follows_previous) {
    refuse_unfollowed(panel, frame);
    return;
  }
  if (frame.time && !frame.instant) {
    not_set(panel, frame, &panel.clock_failures, *reading.instant_failure);
    return;
  }
  SystemClock& clock = panel.io.clock;
  const Nanoseconds before = clock.now();
  if (!frame.time && near_midnight(before)) {
    not_set(panel, frame, &panel.clock_failures,
            Failure("the master clock's frame " + quoted_frame(state.DateString, state.TimeString) +
                        " gives a date without a time of day, and the PC's time of day lies within " +
                        std::to_string(kNearMidnightSeconds / 60) +
                        " minutes of midnight, where the two may belong to different days. The date is set at "
                        "an update further from midnight.",
                    kNearMidnight));
    return;
  }
  Nanoseconds target = 0;
  try {
    target = target_of(panel, frame);
  } catch (const Failure& failure) {
    not_set(panel, frame, &panel.clock_failures, failure);
    return;
  }
  try {
    clock.set(target);
  } catch (const Failure& failure) {
    // What was asked goes to the log once, when updates begin to fail.
    if (!panel.update_memory.failed_before) {
      panel.io.log.line("could not set the PC's clock to " + local_text(target) + " from the master clock's frame " +
                        quoted_frame(state.DateString, state.TimeString) + ": " + failure.description());
    }
    not_set(panel, frame, &panel.clock_failures, failure);
    return;
  }
  frame.clock_set = true;
  panel.clock_failures.reset();
  record_update(frame, before, "set, a step of " + milliseconds_text(target - before));
  log_clock_set(panel, target - before,
                "set the PC's clock from the master clock's frame " + quoted_frame(state.DateString, state.TimeString) +
                    ": it read " + local_text(before) + ", now " + local_text(target) + ", a step of " +
                    milliseconds_text(target - before) + ".",
                date_order_correction(panel, reading));
  // The part that did not read is told once, and again after it read.
  if (!frame.time && reading.time_failure) {
    tell(panel, panel.frame_failures, "Tarvel set the PC's date but not its time of day: ", *reading.time_failure);
  }
  if (!frame.date && reading.date_failure) {
    tell(panel, panel.frame_failures, "Tarvel set the PC's time of day but not its date: ", *reading.date_failure);
  }
}

// What the frame says about itself, told once whether or not the clock is
// to be set, and again after frames were good in between.
void tell_of_frame(ControlPanel& panel, const FrameReading& reading) {
  const CompleteFrame& frame = reading.frame;
  OnceReport& told = panel.frame_failures;
  if (frame.time) told.reset(kTimeUnreadable);
  if (frame.time || frame.date) told.reset(kNothingNamed);
  if (frame.date) {
    told.reset(kDateUnreadable);
    told.reset(kDateAgainstOrder);
  }
  if (frame.date && !frame.before_floor) told.reset(kBeforeFloor);
  if (frame.before_floor)
    tell(panel, told, "Tarvel uses no frame from the master clock now: ", before_floor_failure(panel.state, frame));
}

// Every complete frame is read, so that the next can be checked against
// it, and the countdown runs; the clock is set when it runs out, or at the
// first frame that follows after an update was refused for want of it.
void read_and_update(ControlPanel& panel, FrameReading& reading) {
  PanelState& state = panel.state;
  take_date_order(panel, reading, state.DateString);
  tell_of_frame(panel, reading);

  state.Secctr = static_cast<std::int16_t>(state.Secctr - 1);
  const bool due = state.Secctr == 0;
  // Reloaded whether or not updating is allowed.
  if (due) state.Secctr = state.UpdateRate;
  if (panel.controls.UpdateEnable.value() != 1) {
    panel.update_memory.retry = false;
    return;
  }
  if (due || (panel.update_memory.retry && reading.frame.follows_previous)) set_clock(panel, reading);
}

}  // namespace

void clock_update(ControlPanel& panel, const ArrivalTime& arrival) {
  const PanelState& state = panel.state;
  FrameReading reading =
      read_complete_frame(state.DateString, state.TimeString, arrival, panel.previous_frame, date_rules_of(panel));
  if (reading.frame.instant) reading.frame.true_time = *reading.frame.instant + panel.line_delay;
  panel.previous_frame = reading.frame;
  // Whatever goes wrong is told here: nothing reaches the receive recovery,
  // which is for the port.
  try {
    read_and_update(panel, reading);
  } catch (const Failure& failure) {
    not_set(panel, reading.frame, &panel.clock_failures, failure);
  } catch (const std::exception& error) {
    not_set(panel, reading.frame, &panel.clock_failures,
            Failure(std::string("the clock update failed: ") + error.what(), "clock update failed"));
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
