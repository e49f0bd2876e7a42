#pragma once
// Reading the settings back into their controls when the program starts.
// Integer settings are converted as a whole; a failure names the key and
// what it holds ("Setting TZ holds \"abc\", which is not a number"), and
// leaves the control as it was.
#include <cstdint>
#include <optional>
#include <string>

#include "core/calendar.h"
#include "core/controls.h"
#include "core/instant.h"
#include "core/io/settings_store.h"

namespace tarvel {

struct StoredInteger {
  std::int16_t value = 0;
  // The stored text, for the messages of later steps.
  std::string text;
};

// Throws a Failure when the text is not a number or lies outside -32768 to
// 32767.
StoredInteger integer_setting(SettingsStore& store, Setting setting);

// Whether a stored position may ask for no entry (-1).
enum class NoEntry { allowed, refused };

// Selects the position, which raises the list's Click; -1, where allowed,
// leaves no entry selected and raises nothing. Any other position outside
// the list is refused with a Failure that quotes the stored text and says
// that it is not `entry_kind` ("a serial port") in the list.
void restore_position(DropDownList& list, int position, Setting setting, const std::string& text,
                      const std::string& entry_kind, NoEntry no_entry = NoEntry::allowed);

// An integer setting that is a list position, read and selected.
void restore_list(SettingsStore& store, DropDownList& list, Setting setting, const std::string& entry_kind);

// The tick box's value: 0 unticked, 1 ticked, 2 greyed.
void restore_check_box(SettingsStore& store, CheckBox& box, Setting setting);

// A text box's text, as stored; raises Change when it differs.
void restore_text(SettingsStore& store, TextBox& box, Setting setting);

// The line delay: a decimal number of milliseconds, at most a second either
// way, in nanoseconds. Throws a Failure naming the key and what it holds.
Nanoseconds line_delay_setting(SettingsStore& store);
inline constexpr double kLongestLineDelayMs = 1000;

// The order of the master clock's date, "month-first" or "day-first", or
// none when empty (not known yet). Throws a Failure naming the key and what
// it holds for any other text.
std::optional<DayMonthOrder> date_order_setting(SettingsStore& store);

}  // namespace tarvel
