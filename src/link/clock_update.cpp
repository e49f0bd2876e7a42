#include "link/clock_update.h"

#include <cmath>

#include "core/failure.h"
#include "core/number_reading.h"
#include "core/control_panel.h"
#include "core/save_setting.h"
#include "link/frame_texts.h"

namespace tarvel {
namespace {

const std::string kMidnight = "00:00:00";

// Sets what the frame carries. A time of 00:00:00 and a date of six blanks
// mean the clock gave none. Date and time together are one instant: set
// apart, a PC near midnight could land a whole day off.
// Returns whether there was anything to set.
bool set_clock_from_frame(ControlPanel& panel) {
  const PanelState& state = panel.state;
  const bool has_time = state.TimeString != kMidnight;
  const bool has_date = state.DateString != kNoDate;
  SystemClock& clock = panel.io.clock;
  if (has_time && has_date) {
    clock.set_date_and_time(state.DateString, state.TimeString);
  } else if (has_time) {
    clock.set_time_of_day(state.TimeString);
  } else if (has_date) {
    clock.set_date(state.DateString);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void clock_update(ControlPanel& panel) {
  PanelState& state = panel.state;
  state.Secctr = static_cast<std::int16_t>(state.Secctr - 1);
  if (state.Secctr != 0) return;
  // Reloaded whether or not updating is allowed.
  state.Secctr = state.UpdateRate;
  if (panel.controls.UpdateEnable.value() != 1) return;

  // A clock that cannot be set says nothing about the port, which keeps
  // running; the user is told once for each kind of failure (a date that does
  // not read, whatever the date), and again after the clock could be set in
  // between.
  try {
    if (set_clock_from_frame(panel)) panel.clock_failures.reset();
  } catch (const Failure& failure) {
    if (panel.clock_failures.first(failure.kind())) {
      panel.io.notifier.notice("Tarvel could not set the PC's clock: " + failure.description());
    }
  }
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
