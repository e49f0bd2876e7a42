/*
 * Reads stored settings through read_setting, converts them strictly, and either applies them to a
 * control or throws a Failure whose message names the key and quotes the stored text. Integer
 * settings go through integer_setting, which keeps the stored text so that later checks on the
 * list position or tick value can quote it too. Each check comes before the control's setter, so a
 * refused value leaves the control untouched.
 */
#include "settings/restore.h"

#include <cmath>

#include "core/failure.h"
#include "core/number_reading.h"
#include "core/quoted.h"

namespace tarvel {
namespace {

// The stored text is quoted as every outside text: a settings file may hold
// any byte.
std::string holds(Setting setting, const std::string& text) {
  return "Setting " + std::string(row_of(setting).key) + " holds " + quoted_latin1(text);
}

}  // namespace

StoredInteger integer_setting(SettingsStore& store, Setting setting) {
  StoredInteger stored;
  stored.text = read_setting(store, setting);
  // strict_number must read the whole text; a number that reads but does not fit, such as "40000",
  // passes it and is then refused by to_int16 with the range message.
  const auto number = strict_number(stored.text);
  if (!number) throw Failure(holds(setting, stored.text) + ", which is not a number");
  const auto value = to_int16(*number);
  if (!value) throw Failure(holds(setting, stored.text) + ", which is outside the range -32768 to 32767");
  stored.value = *value;
  return stored;
}

void restore_position(DropDownList& list, int position, Setting setting, const std::string& text,
                      const std::string& entry_kind, NoEntry no_entry) {
  const int size = static_cast<int>(list.entries().size());
  // -1 means no entry only with NoEntry::allowed; with NoEntry::refused it falls into the range
  // check and is refused. A list of 3 entries accepts 0, 1 and 2.
  const bool none = position == -1 && no_entry == NoEntry::allowed;
  if (!none && (position < 0 || position >= size)) {
    throw Failure(holds(setting, text) + ", which is not " + entry_kind + " in the list");
  }
  list.set_list_index(position);
}

void restore_list(SettingsStore& store, DropDownList& list, Setting setting, const std::string& entry_kind) {
  const StoredInteger stored = integer_setting(store, setting);
  restore_position(list, stored.value, setting, stored.text, entry_kind);
}

void restore_check_box(SettingsStore& store, CheckBox& box, Setting setting) {
  const StoredInteger stored = integer_setting(store, setting);
  // 3 or -1 is refused here before set_value, with the meaning of each allowed value spelled out.
  if (stored.value < 0 || stored.value > 2)
    throw Failure(holds(setting, stored.text) + ", which is not 0 (unticked), 1 (ticked) or 2 (greyed)");
  box.set_value(stored.value);
}

void restore_text(SettingsStore& store, TextBox& box, Setting setting) { box.set_text(read_setting(store, setting)); }

Nanoseconds line_delay_setting(SettingsStore& store) {
  const std::string text = read_setting(store, Setting::LineDelay);
  const auto ms = strict_number(text);
  // Written as a negated "<=" so that a NaN, should strict_number yield one, fails the comparison
  // and is refused; the limit is inclusive, so 1000 and -1000 both read.
  if (!ms || !(std::fabs(*ms) <= kLongestLineDelayMs)) {
    throw Failure(holds(Setting::LineDelay, text) + ", which is not a number of milliseconds from -1000 to 1000");
  }
  // Scaled to nanoseconds and rounded to the nearest one, not cut.
  return static_cast<Nanoseconds>(std::llround(*ms * kNanosecondsPerMillisecond));
}

std::optional<DayMonthOrder> date_order_setting(SettingsStore& store) {
  const std::string text = read_setting(store, Setting::DateOrder);
  // Blanks and tabs around the word are ignored, so "  day-first\t" is looked up as "day-first"; a
  // text of only blanks counts as empty and gives no order.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string word = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (const auto order = order_named(word)) return order;
  throw Failure(holds(Setting::DateOrder, text) +
                ", which is neither month-first nor day-first. Tarvel reads the master clock's date as if it "
                "were not set, and learns the order from a date with a day above 12");
}

}  // namespace tarvel
