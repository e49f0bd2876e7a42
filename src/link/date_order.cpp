/*
 * Decides in which order the master clock's dates are read, and tells the user about it.
 * take_date_order runs after each frame is read. A date that fits only one order is learned into
 * panel.date_order and saved. A date read by assumption is announced once, through
 * update_memory.assumption_told. date_order_correction runs when the clock is set from a date. It
 * uses update_memory.assumed_at_last_set to notice when a learned order contradicts the order
 * assumed at an earlier setting.
 */
#include "link/date_order.h"

#include "core/control_panel.h"
#include "core/quoted.h"
#include "core/save_setting.h"

namespace tarvel {
namespace {

std::string how_to_set() {
  return "To say which, set DateOrder=month-first or DateOrder=day-first in the section [Timing] of Tarvel's "
         "settings file.";
}

void learn(ControlPanel& panel, const ClockDate& date, const std::string& date_string) {
  const DayMonthOrder order = *date.order;
  // Stored in the panel, so date_rules_of hands it to the next frame's reading as the known order.
  panel.date_order = order;
  save_setting_reported(panel, Setting::DateOrder, std::string(name_of(order)));
  panel.io.log.line("learned that the master clock writes its date with " + std::string(words_of(order)) + ": " +
                    quoted(date_string) + " can only be " + in_words(date.date) +
                    ". DateOrder=" + std::string(name_of(order)) +
                    " is kept in the settings, and dates that read both ways are read so.");
}

void tell_assumed(ControlPanel& panel, const ClockDate& date, const std::string& date_string) {
  ClockUpdateMemory& memory = panel.update_memory;
  // Once told, the assumption is not told again while assumption_told stays set, whichever date or
  // basis comes later.
  if (memory.assumption_told) return;
  memory.assumption_told = true;
  const std::string why =
      date.basis == DateBasis::near_pc_date
          ? "the reading within " + std::to_string(kNearDays) + " days of the PC's own date"
          : "with " + std::string(words_of(*date.order)) + ", as your date conventions (LC_TIME) write it";
  panel.io.notifier.notice("The master clock's date " + quoted(date_string) + " reads both ways; Tarvel takes it as " +
                           in_words(date.date) + ", " + why +
                           ", until a date with a day above 12 shows the master clock's order. " + how_to_set());
}

}  // namespace

DateRules date_rules_of(const ControlPanel& panel) { return {panel.date_order, panel.conventions_date_order}; }

void take_date_order(ControlPanel& panel, const FrameReading& reading, const std::string& date_string) {
  if (!reading.clock_date) return;
  const ClockDate& date = *reading.clock_date;
  // Once the order is known, dates are read in it and teach nothing more.
  if (date.teaches() && reading.frame.follows_previous && !reading.frame.before_floor) {
    learn(panel, date, date_string);
  } else if (date.assumed()) {
    tell_assumed(panel, date, date_string);
  }
}

std::string date_order_correction(ControlPanel& panel, const FrameReading& reading) {
  std::optional<DayMonthOrder>& assumed = panel.update_memory.assumed_at_last_set;
  if (!reading.frame.date || !reading.clock_date) return "";
  const ClockDate& date = *reading.clock_date;
  if (date.assumed()) {
    // Remembers the order the assumed date was read in, so that a later setting from a learned
    // order can be compared with it.
    assumed = date.order;
    return "";
  }
  std::string words;
  // Example: "03-04-2026" was set assumed month-first as 4 March; a later "13-04-2026" teaches
  // day-first, so the update says the earlier date was wrong.
  if (assumed && date.order && *date.order != *assumed) {
    words = "The master clock writes its date with " + std::string(words_of(*date.order)) + ", not with " +
            std::string(words_of(*assumed)) + " as Tarvel assumed before it knew: this update corrects the PC's date.";
  }
  // Cleared once a date shows its order, so a correction is said at most once for each assumed
  // setting.
  if (date.order) assumed.reset();
  return words;
}

}  // namespace tarvel
