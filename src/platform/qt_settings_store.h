#pragma once
// The per-user settings store over QSettings in INI form:
// $XDG_CONFIG_HOME/Tarvel/Tarvel.ini (default ~/.config), section [Startup].
// The section [Ports] maps Com numbers onto devices; the program only reads it.
#include <optional>
#include <string>

#include "core/io/settings_store.h"

class QSettings;

namespace tarvel {

// $XDG_CONFIG_HOME/Tarvel/Tarvel.ini, or ~/.config/Tarvel/Tarvel.ini.
std::string default_settings_path();

class QtSettingsStore : public SettingsStore {
 public:
  explicit QtSettingsStore(std::string file_path = default_settings_path());
  ~QtSettingsStore() override;

  std::string get_setting(const std::string& key, const std::string& default_value) override;
  void save_setting(const std::string& key, const std::string& value) override;

  // The device that ComN stands for: [Ports] ComN when set, else /dev/ttyS<N-1>.
  std::string device_for_port(int number) const;

  const std::string& file_path() const { return file_path_; }

 private:
  std::string file_path_;
  QSettings* settings_;
};

}  // namespace tarvel
