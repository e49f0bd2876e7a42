#pragma once
// The per-user settings store: $XDG_CONFIG_HOME/Tarvel/Tarvel.ini (default
// ~/.config), in the INI form that QSettings reads and writes. The section
// [Ports] maps Com numbers onto devices; the program only reads it.
//
// The store reads and writes the file itself instead of through QSettings,
// which would write the whole file anew at every save and drop the comments
// users write into it, a byte-order mark, and the form of values in other
// sections. A save here changes the line of the key saved and nothing else.
//
// Only a regular file of at most 1 MiB is read (a symbolic link to one is
// followed, and a save writes through it); a pipe, device or folder at that
// path is never opened, so the start never blocks on it: the store then
// starts from the defaults, saves nothing and says why.
//
// Every save is on disk when save_setting returns; a save of the value the
// file holds already (as the startup's saves are, from the second start on)
// writes nothing. Under the lock file that
// QSettings uses as well ("<file>.lock"), the save reads the file as it is
// now, so that what another copy of the program wrote stays, sets the key,
// writes a new file beside the old one, flushes it, renames it over the old
// one and flushes the folder. A file gone since it was read (its folder
// removed) is written anew with every setting this run read and saved. A file that cannot be read as a whole is first
// copied aside, since a save leaves out what could not be read. A program
// killed in the midst of a save leaves the old file whole and its new one
// beside it ("<file>.saving-XXXXXX"); the next save removes that, under the
// lock. It may leave the lock too, and QLockFile's "<file>.lock.rmlock",
// which guards the removal of a lock whose owner is gone; the next save
// takes over both.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io/settings_store.h"
#include "settings/ini_document.h"

namespace tarvel {

// $XDG_CONFIG_HOME/Tarvel/Tarvel.ini, or ~/.config/Tarvel/Tarvel.ini.
std::string default_settings_path();

// The device that ComN stands for in these settings: [Ports] ComN when set,
// else /dev/ttyS<N-1>.
std::string device_for_port(const IniDocument& settings, int number);

class IniFileStore : public SettingsStore {
 public:
  // A settings file bigger than this is not one this program wrote: sixteen
  // settings and a few ports take well under a kilobyte, and even a file
  // full of the user's comments stays far below. The cap keeps a wrong file
  // (a log, a disk image linked there by mistake) from being read into
  // memory, and keeps every save, which writes the whole file, quick.
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  explicit IniFileStore(std::string file_path = default_settings_path());
  ~IniFileStore() override;
  IniFileStore(const IniFileStore&) = delete;
  IniFileStore& operator=(const IniFileStore&) = delete;

  std::string get_setting(const std::string& section, const std::string& key,
                          const std::string& default_value) override;
  // Throws a Failure that names the file and says what went wrong; the value
  // is kept and goes out with the next save that succeeds.
  void save_setting(const std::string& section, const std::string& key, const std::string& value) override;

  // The device that ComN stands for: [Ports] ComN when set, else /dev/ttyS<N-1>.
  std::string device_for_port(int number) const;
  // Maps ComN onto a device ([Ports] ComN=<device>, the name as it is), in
  // effect at once; throws as save_setting does when it cannot be saved.
  void map_port(int number, const std::string& device);
  // Where the serial ports' lock files are: [Ports] LockFolder when set,
  // else /var/lock.
  std::string lock_folder() const;

  const std::string& file_path() const { return file_path_; }

  // What the user must be told at startup about the settings file (it could
  // not be read as a whole and was kept aside, or it is no file to read), or
  // nothing when all is well.
  const std::optional<std::string>& startup_notice() const { return startup_notice_; }
  // Whether saves are refused for good, as the startup notice says.
  bool refuses_writes() const { return writes_refused_.has_value(); }
  // Where the unreadable file was last kept aside, when it was.
  const std::optional<std::string>& unreadable_copy() const { return unreadable_copy_; }

  // Raised by a save that found the file changed by someone else into a form
  // that cannot be read as a whole: it has been kept aside first, and the
  // text says where.
  std::function<void(const std::string&)> on_notice;

 private:
  struct Change {
    std::string section, key, text;
  };

  void read_at_start();
  // Saves a text that is UTF-8 already.
  void save_text(const std::string& section, const std::string& key, const std::string& text);
  // The file on disk holds `text` under the key, and reads as a whole.
  bool file_holds(const std::string& section, const std::string& key, const std::string& text) const;
  void write_out();
  // The file as it is on disk now, ready to take the waiting changes.
  // Throws a Failure when it must not be written.
  IniDocument document_on_disk();
  // The text for the user; the copy is made, or writes are refused.
  std::string keep_unreadable_copy(const std::string& bytes, const std::string& what);
  std::string move_aside_too_big(unsigned long long size);
  std::string cannot_write(const std::string& why) const;

  std::string file_path_;
  // What the store reads: the file as last read or written, with the
  // changes that wait to be written.
  IniDocument document_;
  std::vector<Change> waiting_;
  // A damaged file that has been copied aside already: the save that
  // finds it again leaves out what cannot be read without another copy.
  std::optional<std::string> damaged_bytes_kept_;
  std::optional<std::string> startup_notice_;
  std::optional<std::string> unreadable_copy_;
  // Set when saving would destroy what the store could not read or keep.
  std::optional<std::string> writes_refused_;
};

}  // namespace tarvel
