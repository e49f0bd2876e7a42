#pragma once
// A settings directory of its own for one test: a real Tarvel.ini in a
// temporary folder, removed at the end.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_table.h"
#include "support/temp_dir.h"

namespace tarvel::testing {

// Settings as the file holds them, each under its section ("[Startup]\nTZ=14\n"),
// in the order given.
inline std::string settings_lines(const std::vector<std::pair<Setting, std::string>>& settings) {
  std::string text;
  std::string_view section;
  for (const auto& [setting, value] : settings) {
    const SettingRow& row = row_of(setting);
    if (row.section != section) {
      section = row.section;
      text += '[';
      text += section;
      text += "]\n";
    }
    text += std::string(row.key) + "=" + value + "\n";
  }
  return text;
}

class TempConfig {
 public:
  const std::string& dir() const { return dir_.path(); }
  // <dir>/Tarvel/Tarvel.ini
  std::string settings_path() const;
  // Writes the file as given, for tests that start from a stored state.
  void write_file(const std::string& contents) const;
  std::string read_file() const;

 private:
  TempDir dir_;
};

}  // namespace tarvel::testing
