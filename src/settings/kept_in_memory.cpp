/*
 * Lays saved values over a settings store this process may not write. Saves go only into a map
 * keyed by section and key, and reads look there before asking the file.
 */
#include "settings/kept_in_memory.h"

namespace tarvel {

std::string SettingsKeptInMemory::get_setting(const std::string& section, const std::string& key,
                                              const std::string& default_value) {
  const auto saved = saved_.find({section, key});
  return saved != saved_.end() ? saved->second : file_.get_setting(section, key, default_value);
}

void SettingsKeptInMemory::save_setting(const std::string& section, const std::string& key, const std::string& value) {
  // A second save of the same key replaces the first; file_ is not written.
  saved_[{section, key}] = value;
}

}  // namespace tarvel
