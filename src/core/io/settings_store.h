#pragma once
// The per-user settings store: application "Tarvel", section "Startup".
// Values are texts and come back exactly as written.
#include <string>

namespace tarvel {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text of the key, or the default when it was never written.
  virtual std::string get_setting(const std::string& key, const std::string& default_value) = 0;
  // Stores the text under the key; it is on disk when the call returns.
  // Throws a Failure with a plain description when it cannot be written.
  virtual void save_setting(const std::string& key, const std::string& value) = 0;
};

}  // namespace tarvel
