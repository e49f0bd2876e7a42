#pragma once
// The per-user settings store: texts under a section and a key, which come
// back exactly as written.
#include <string>

#include "core/settings_table.h"

namespace tarvel {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text of the key, or the default when it was never written.
  virtual std::string get_setting(const std::string& section, const std::string& key,
                                  const std::string& default_value) = 0;
  // Stores the text under the key; it is on disk when the call returns.
  // Throws a Failure with a plain description when it cannot be written.
  virtual void save_setting(const std::string& section, const std::string& key, const std::string& value) = 0;
};

// A setting of the table, read with its default.
std::string read_setting(SettingsStore& store, Setting setting);
// A setting of the table written under its key; throws as save_setting does.
void write_setting(SettingsStore& store, Setting setting, const std::string& value);

}  // namespace tarvel
