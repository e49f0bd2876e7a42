#pragma once
// The per-user settings store over QSettings in INI form:
// $XDG_CONFIG_HOME/Tarvel/Tarvel.ini (default ~/.config).
// The section [Ports] maps Com numbers onto devices; the program only reads it.
//
// Every save is on disk when save_setting returns: QSettings writes a new
// file beside the old one, flushes it and renames it over the old one, and
// the store then flushes the folder. A file that cannot be read as a whole is
// first copied aside, since the next write would drop what could not be read.
#include <functional>
#include <memory>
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
  QtSettingsStore(const QtSettingsStore&) = delete;
  QtSettingsStore& operator=(const QtSettingsStore&) = delete;

  std::string get_setting(const std::string& section, const std::string& key,
                          const std::string& default_value) override;
  // Throws a Failure that names the file and says what went wrong.
  void save_setting(const std::string& section, const std::string& key, const std::string& value) override;

  // The device that ComN stands for: [Ports] ComN when set, else /dev/ttyS<N-1>.
  std::string device_for_port(int number) const;

  const std::string& file_path() const { return file_path_; }

  // What the user must be told at startup about the settings file (it could
  // not be read as a whole and was copied aside, or not read at all), or
  // nothing when all is well.
  const std::optional<std::string>& startup_notice() const { return startup_notice_; }
  // Where the unreadable file was last copied to, when it was.
  const std::optional<std::string>& unreadable_copy() const { return unreadable_copy_; }

  // Raised by a save that found the file changed by someone else since the
  // store last read or wrote it, into a form that cannot be read as a whole:
  // the file has been copied aside first, and the text says where.
  std::function<void(const std::string&)> on_notice;

 private:
  struct FileStamp {
    unsigned long long device = 0, inode = 0, size = 0;
    long long modified_seconds = 0, modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };

  void check_file_on_open();
  void check_file_changed_by_others();
  std::optional<FileStamp> stamp_of_file() const;
  // The text for the user; the copy is made, or writes are refused.
  std::string keep_unreadable_copy(const std::string& bytes, const std::string& what);
  // A fresh QSettings object: its status() keeps the first error it met.
  void renew_settings();

  std::string file_path_;
  std::unique_ptr<QSettings> settings_;
  std::optional<std::string> startup_notice_;
  std::optional<std::string> unreadable_copy_;
  // Set when saving would destroy what the store could not read or keep.
  std::optional<std::string> writes_refused_;
  // The file as the store last read or wrote it.
  std::optional<FileStamp> last_seen_;
};

}  // namespace tarvel
