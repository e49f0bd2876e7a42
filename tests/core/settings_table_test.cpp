// The settings table is the settings file's format: a key renamed or a
// default changed here would lose what users have stored, so the table is
// pinned as the file holds it. This is the one test that spells the keys.
#include "core/settings_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_panel.h"

namespace tarvel {
namespace {

// Builds one line per row in the pinned spelling; forms is indexed by the form's underlying value,
// so its order must follow integer, field, decimal, text.
std::string describe(const SettingRow& row) {
  const char* forms[] = {"integer", "field", "decimal", "text"};
  return std::string(row.section) + "/" + std::string(row.key) + " " + forms[static_cast<int>(row.form)] +
         " default \"" + std::string(row.default_text) + "\" fills " + std::string(row.fills);
}

TEST(SettingsTable, KeysFormsAndDefaultsAreThoseOfTheFile) {
  std::vector<std::string> rows;
  // The rows are compared as one list, so order, count, keys, forms, defaults and targets are all
  // pinned together, and an added row fails this test too.
  for (const SettingRow& row : settings_table()) rows.push_back(describe(row));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Startup/Qorcomm integer default \"1\" fills CommSel",
                      "Startup/TZ integer default \"24\" fills TimeZone",
                      "Startup/MilliOffset field default \"0\" fills MilliOffset",
                      "Startup/Enabled integer default \"1\" fills UpdateEnable",
                      "Startup/UpdatePeriod integer default \"10\" fills UpdateVal",
                      "Startup/CableFeet field default \"18\" fills CableDelay",
                      "Startup/RecVersion integer default \"1\" fills Version",
                      "Startup/UtcMode integer default \"1\" fills TimeMode",
                      "Startup/Min0 integer default \"0\" fills RlyMin(0)",
                      "Startup/Min1 integer default \"0\" fills RlyMin(1)",
                      "Startup/Min2 integer default \"0\" fills RlyMin(2)",
                      "Startup/Min3 integer default \"0\" fills RlyMin(3)",
                      "Startup/Sec0 integer default \"0\" fills RlySec(0)",
                      "Startup/Sec1 integer default \"0\" fills RlySec(1)",
                      "Startup/Sec2 integer default \"0\" fills RlySec(2)",
                      "Startup/Sec3 integer default \"0\" fills RlySec(3)",
                      "Timing/LineDelay decimal default \"0\" fills the line delay",
                      "Timing/DateOrder text default \"\" fills the order of the master clock's date",
                  }));
}

// Only Startup rows fill controls; the Timing rows name other state and are skipped. A null from
// find_control means the name matches no control.
TEST(SettingsTable, EachStartupSettingFillsAControlOfTheModel) {
  Controls controls;
  for (const SettingRow& row : settings_table()) {
    if (row.section != "Startup") continue;
    EXPECT_NE(find_control(controls, row.fills), nullptr) << row.key << " fills " << row.fills;
  }
}

TEST(SettingsTable, RelayClosuresNameTheirOwnKeys) {
  // Relay indexes 0 to 3 map to the keys Min0 to Min3 and Sec0 to Sec3, as the table lists them.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(row_of(relay_minute(i)).key, "Min" + std::to_string(i));
    EXPECT_EQ(row_of(relay_second(i)).key, "Sec" + std::to_string(i));
  }
}

}  // namespace
}  // namespace tarvel
