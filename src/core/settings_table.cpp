/*
 * One constant table describes every setting, and row_of finds a setting's row by the setting's
 * enum value used as an index. The read and write helpers build their store calls from that row:
 * section, key and default. They convert the string_views to the std::string arguments the store
 * takes.
 */
#include "core/settings_table.h"

#include <array>

#include "core/io/settings_store.h"

namespace tarvel {
namespace {

using F = SettingForm;
// The section names are shared by the rows; the sixteen startup controls sit in kStartup and the
// two user-only values in kTiming.
constexpr std::string_view kStartup = "Startup";
constexpr std::string_view kTiming = "Timing";

// The rows must stay in the same order as the Setting enum, and each row's default_text is handed
// unchanged to the store as the read's fallback.
constexpr std::array kSettings{
    SettingRow{Setting::Qorcomm, kStartup, "Qorcomm", F::integer, "1", "CommSel"},
    SettingRow{Setting::TZ, kStartup, "TZ", F::integer, "24", "TimeZone"},
    SettingRow{Setting::MilliOffset, kStartup, "MilliOffset", F::field, "0", "MilliOffset"},
    SettingRow{Setting::Enabled, kStartup, "Enabled", F::integer, "1", "UpdateEnable"},
    SettingRow{Setting::UpdatePeriod, kStartup, "UpdatePeriod", F::integer, "10", "UpdateVal"},
    SettingRow{Setting::CableFeet, kStartup, "CableFeet", F::field, "18", "CableDelay"},
    SettingRow{Setting::RecVersion, kStartup, "RecVersion", F::integer, "1", "Version"},
    SettingRow{Setting::UtcMode, kStartup, "UtcMode", F::integer, "1", "TimeMode"},
    SettingRow{Setting::Min0, kStartup, "Min0", F::integer, "0", "RlyMin(0)"},
    SettingRow{Setting::Min1, kStartup, "Min1", F::integer, "0", "RlyMin(1)"},
    SettingRow{Setting::Min2, kStartup, "Min2", F::integer, "0", "RlyMin(2)"},
    SettingRow{Setting::Min3, kStartup, "Min3", F::integer, "0", "RlyMin(3)"},
    SettingRow{Setting::Sec0, kStartup, "Sec0", F::integer, "0", "RlySec(0)"},
    SettingRow{Setting::Sec1, kStartup, "Sec1", F::integer, "0", "RlySec(1)"},
    SettingRow{Setting::Sec2, kStartup, "Sec2", F::integer, "0", "RlySec(2)"},
    SettingRow{Setting::Sec3, kStartup, "Sec3", F::integer, "0", "RlySec(3)"},
    // Written by the user only: milliseconds.
    SettingRow{Setting::LineDelay, kTiming, "LineDelay", F::decimal, "0", "the line delay"},
    // Written by the user, or once by Tarvel when the master clock's date
    // showed its order: month-first, day-first; empty while not known.
    SettingRow{Setting::DateOrder, kTiming, "DateOrder", F::text, "", "the order of the master clock's date"},
};

// This check runs at compile time: row i must name the setting whose value is i, so that the index
// lookup in row_of returns the right row.
constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kSettings.size(); ++i)
    if (static_cast<std::size_t>(kSettings[i].setting) != i) return false;
  return true;
}
static_assert(rows_in_enum_order(), "row_of looks a setting up by its position");

}  // namespace

std::span<const SettingRow> settings_table() { return kSettings; }

// The enum value is the index into the table, with no search: Setting::UtcMode, value 7, reads
// kSettings[7].
const SettingRow& row_of(Setting setting) { return kSettings[static_cast<std::size_t>(setting)]; }

// This relies on Min0 to Min3 following one another in the enum. For example, closure 2 gives Min0
// + 2, which is Min2.
Setting relay_minute(std::size_t closure) {
  return static_cast<Setting>(static_cast<std::size_t>(Setting::Min0) + closure);
}

// Sec0 to Sec3 are consecutive in the same way, so closure 3 gives Sec3.
Setting relay_second(std::size_t closure) {
  return static_cast<Setting>(static_cast<std::size_t>(Setting::Sec0) + closure);
}

std::string read_setting(SettingsStore& store, Setting setting) {
  const SettingRow& row = row_of(setting);
  // A key that was never written yields the row's default; for example, UpdatePeriod reads back as
  // "10".
  return store.get_setting(std::string(row.section), std::string(row.key), std::string(row.default_text));
}

void write_setting(SettingsStore& store, Setting setting, const std::string& value) {
  const SettingRow& row = row_of(setting);
  // The value is passed as given, and a store failure propagates to the caller as an exception.
  store.save_setting(std::string(row.section), std::string(row.key), value);
}

}  // namespace tarvel
