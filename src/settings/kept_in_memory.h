#pragma once
// A settings file that this process may not write (a file of root's, a
// read-only /etc): what the panel saves is kept for it to read back, and the
// file stays as it is.
#include <map>
#include <string>
#include <utility>

#include "core/io/settings_store.h"

namespace tarvel {

class SettingsKeptInMemory : public SettingsStore {
 public:
  explicit SettingsKeptInMemory(SettingsStore& file) : file_(file) {}
  std::string get_setting(const std::string& section, const std::string& key,
                          const std::string& default_value) override;
  void save_setting(const std::string& section, const std::string& key, const std::string& value) override;

 private:
  SettingsStore& file_;
  std::map<std::pair<std::string, std::string>, std::string> saved_;
};

}  // namespace tarvel
