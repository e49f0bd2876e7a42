#pragma once
// The one table of the settings Tarvel keeps: for each, its section and key
// in the settings file, its form, the default its read takes, and the
// control it fills when the program starts. Nothing else spells a key but
// the feed table (feeds/feed_table.h), which keeps the section
// [TimeService] with each feed's driver.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tarvel {

enum class Setting {
  Qorcomm,
  TZ,
  MilliOffset,
  Enabled,
  UpdatePeriod,
  CableFeet,
  RecVersion,
  UtcMode,
  Min0,
  Min1,
  Min2,
  Min3,
  Sec0,
  Sec1,
  Sec2,
  Sec3,
  LineDelay,
  DateOrder,
};

enum class SettingForm {
  // A 16-bit integer as plain decimal text ("0", "-1"), read back as a whole.
  integer,
  // A text box's text exactly as it stood, possibly empty.
  field,
  // A decimal number, read back as a whole ("23.958").
  decimal,
  // A text of the user's own, read as it stands (a path).
  text,
};

struct SettingRow {
  Setting setting;
  std::string_view section;
  std::string_view key;
  SettingForm form;
  // What a read returns when the key was never written.
  std::string_view default_text;
  // The control the startup restores it into (the port number fills CommNum
  // and through it the position of CommSel); for the settings that only the
  // user writes, what they govern.
  std::string_view fills;
};

// Every row, in the order the startup reads them.
std::span<const SettingRow> settings_table();

const SettingRow& row_of(Setting setting);

// The settings of relay closure i (0 to 3): its minute and its second.
Setting relay_minute(std::size_t closure);
Setting relay_second(std::size_t closure);

}  // namespace tarvel
