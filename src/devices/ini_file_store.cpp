#include "devices/ini_file_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLockFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/failure.h"
#include "core/instant.h"
#include "core/quoted.h"
#include "core/utf8.h"
#include "os/error_text.h"
#include "os/file_durability.h"
#include "os/port_lock.h"
#include "os/user_folders.h"
#include "settings/ini_file_check.h"

namespace tarvel {

namespace {

// Another copy of the program holds the lock for the few milliseconds of a
// save; one that holds it much longer is stuck, and the save fails plainly
// rather than freezing the window.
constexpr int kLockWaitMilliseconds = 5000;
// The lock QLockFile writes is a process number and two names.
constexpr long long kMaxLockBytes = 4096;

// Why the file cannot be read as a whole, or nothing when it can.
std::optional<std::string> unreadable_part(const std::string& bytes) {
  if (!is_valid_utf8(bytes)) return "it holds characters that are not UTF-8";
  if (const int line = first_unreadable_ini_line(bytes); line != 0) {
    return "line " + std::to_string(line) + " cannot be read";
  }
  return std::nullopt;
}

// What sits at `path` (of the given kind), in words, naming the target of a
// symbolic link: "a symbolic link to /dev/zero, which is a character device".
std::string described(const std::string& path, const std::string& kind) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return kind;
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(path, ec);
  if (ec) return "a symbolic link to " + kind;
  return "a symbolic link to " + target.string() + ", which is " + kind;
}

// A path of the system's own (/dev/stdin, /proc/self/fd/0), which the
// user cannot remove or rename to make room for a settings file.
bool system_path(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

std::string in_mebibytes(unsigned long long size) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(size) / (1024.0 * 1024.0));
  return text;
}

// The lock is a small regular file that QLockFile makes and reads. Anything
// else there would stall it (a pipe blocks its read, a device never ends),
// so the save stops and says what is there.
std::optional<std::string> foreign_lock(const std::string& lock) {
  struct stat info {};
  if (::lstat(lock.c_str(), &info) != 0) return std::nullopt;
  if (S_ISREG(info.st_mode) && info.st_size <= kMaxLockBytes) return std::nullopt;
  const std::string what = S_ISREG(info.st_mode) ? "a file of " + std::to_string(info.st_size) + " bytes"
                                                 : described(lock, kind_of_file(info.st_mode));
  return "its lock file " + tarvel::quoted(lock) + " is " + what + ", not a lock that Tarvel made. Remove " +
         tarvel::quoted(lock) + " and the next change is saved";
}

// QLockFile names its owner in the lock, and a lock whose owner is gone is
// taken over at once. A program killed between making the lock and writing
// its name into it leaves an empty lock, which Qt would honour for 30
// seconds. Writing the name follows the making at once, so an empty lock
// older than a second is abandoned: remove it, waiting out that second
// where needed.
void clear_abandoned_lock(const std::string& lock) {
  for (;;) {
    struct stat info {};
    if (::lstat(lock.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double age = static_cast<double>(now.tv_sec - info.st_mtim.tv_sec) +
                       static_cast<double>(now.tv_nsec - info.st_mtim.tv_nsec) / kNanosecondsPerSecond;
    if (age >= 1.0 || age < -1.0) {
      ::unlink(lock.c_str());
      return;
    }
    const double wait = std::max(0.01, 1.0 - age);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

struct Kept {
  std::string name;   // where the file was kept
  std::string error;  // or why it could not be
};

// Keeps the file aside under a name of its own, even when an earlier start
// kept one this second; `keep` makes it and says what went wrong, if anything.
template <typename Keep>
Kept keep_aside(const std::string& path, Keep keep) {
  const std::string base = unreadable_copy_name(path, std::time(nullptr));
  Kept kept{base, ""};
  struct stat info {};
  for (int attempt = 2; ::lstat(kept.name.c_str(), &info) == 0 && attempt < 100; ++attempt) {
    kept.name = base + "-" + std::to_string(attempt);
  }
  kept.error = keep(kept.name);
  return kept;
}

}  // namespace

std::string default_settings_path() { return config_home() + "/Tarvel/Tarvel.ini"; }

IniFileStore::IniFileStore(std::string file_path) : file_path_(std::move(file_path)) { read_at_start(); }

IniFileStore::~IniFileStore() = default;

void IniFileStore::read_at_start() {
  SmallFileRead file = read_small_regular_file(file_path_, kMaxFileBytes);
  switch (file.outcome) {
    case SmallFileRead::Outcome::missing:
      return;
    case SmallFileRead::Outcome::failed:
      writes_refused_ = "The settings file " + tarvel::quoted(file_path_) + " cannot be read (" + file.what +
                        "), so Tarvel leaves it as it is and saves nothing.";
      startup_notice_ = "Tarvel could not read its settings file " + tarvel::quoted(file_path_) + " (" + file.what +
                        "). It starts with its default settings and will not change that file.";
      return;
    case SmallFileRead::Outcome::not_a_file: {
      const std::string what = described(file_path_, file.what);
      const std::string fix = system_path(file_path_)
                                  ? "Tarvel reads its settings from a file only: name one with --config FILE."
                                  : "Remove or rename " + tarvel::quoted(file_path_) +
                                        " and start Tarvel again; Tarvel then makes a new settings file there.";
      writes_refused_ = "The settings file " + tarvel::quoted(file_path_) + " is " + what +
                        ", not a file, so Tarvel leaves it alone and saves nothing. " + fix;
      startup_notice_ = "Tarvel's settings file " + tarvel::quoted(file_path_) + " is " + what +
                        ", not a file. Tarvel starts with its default settings and saves nothing. " + fix;
      return;
    }
    case SmallFileRead::Outcome::too_big:
      startup_notice_ = move_aside_too_big(file.size);
      return;
    case SmallFileRead::Outcome::read:
      break;
  }
  if (const auto what = unreadable_part(file.bytes)) {
    startup_notice_ = keep_unreadable_copy(file.bytes, *what);
    document_ = IniDocument(file.bytes).readable_part();
    damaged_bytes_kept_ = std::move(file.bytes);
    return;
  }
  document_ = IniDocument(std::move(file.bytes));
}

std::string IniFileStore::keep_unreadable_copy(const std::string& bytes, const std::string& what) {
  const Kept copy =
      keep_aside(file_path_, [&](const std::string& name) { return write_new_file_durably(name, bytes); });
  if (!copy.error.empty()) {
    // Without a copy, the next write would lose what could not be read.
    const std::string& error = copy.error;
    writes_refused_ = "The settings file " + tarvel::quoted(file_path_) + " could not be read as a whole (" + what +
                      ") and no copy of it could be kept (" + error + "), so Tarvel saves nothing.";
    return "Tarvel could not read all of its settings file " + tarvel::quoted(file_path_) + " (" + what +
           "). It goes on with the settings it could read, but will not change that file, "
           "since no copy of it could be kept (" +
           error + ").";
  }
  unreadable_copy_ = copy.name;
  return "Tarvel could not read all of its settings file " + tarvel::quoted(file_path_) + " (" + what +
         "). A copy of it as it was is kept in " + tarvel::quoted(copy.name) +
         ". Tarvel goes on with the settings it could read.";
}

std::string IniFileStore::move_aside_too_big(unsigned long long size) {
  // Moved rather than copied: a file that big should not be read, nor
  // written a second time onto the disk.
  const Kept aside = keep_aside(file_path_, [&](const std::string& name) -> std::string {
    int moved = ::renameat2(AT_FDCWD, file_path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
    // Not every file system can refuse to replace; the name was free a moment ago.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) moved = ::rename(file_path_.c_str(), name.c_str());
    return moved == 0 ? "" : error_text(errno);
  });
  const std::string what = "is " + in_mebibytes(size) + ", far more than settings take, so Tarvel did not read it " +
                           "(it reads settings files of at most " + in_mebibytes(kMaxFileBytes) + ")";
  if (!aside.error.empty()) {
    const std::string& error = aside.error;
    writes_refused_ = "The settings file " + tarvel::quoted(file_path_) + " " + what +
                      " and could not move it aside (" + error +
                      "), so Tarvel saves nothing. Move it away and start Tarvel again.";
    return "Tarvel's settings file " + tarvel::quoted(file_path_) + " " + what + ". It could not move it aside (" +
           error + "), so it starts with its default settings and saves nothing. Move it away and start Tarvel again.";
  }
  unreadable_copy_ = aside.name;
  return "Tarvel's settings file " + tarvel::quoted(file_path_) + " " + what + ". It has been moved to " +
         tarvel::quoted(aside.name) + ", and Tarvel starts with its default settings.";
}

std::string IniFileStore::cannot_write(const std::string& why) const {
  return "The settings file " + tarvel::quoted(file_path_) + " could not be written: " + why + ".";
}

std::string IniFileStore::get_setting(const std::string& section, const std::string& key,
                                      const std::string& default_value) {
  const auto text = document_.value(section, key);
  // The file holds the controls' 8-bit texts as UTF-8, which reads back the same.
  return text ? latin1_of_utf8(*text) : default_value;
}

void IniFileStore::save_setting(const std::string& section, const std::string& key, const std::string& value) {
  save_text(section, key, utf8_of_latin1(value));
}

void IniFileStore::map_port(int number, const std::string& device) {
  save_text("Ports", "Com" + std::to_string(number), device);
}

void IniFileStore::save_text(const std::string& section, const std::string& key, const std::string& text) {
  document_.set(section, key, text);
  if (writes_refused_) throw Failure(*writes_refused_);
  std::erase_if(waiting_, [&](const Change& c) { return c.section == section && c.key == key; });
  // Nothing to write, nor to flush: the startup saves every setting it restores.
  if (waiting_.empty() && file_holds(section, key, text)) return;
  waiting_.push_back({section, key, text});
  write_out();
}

bool IniFileStore::file_holds(const std::string& section, const std::string& key, const std::string& text) const {
  SmallFileRead file = read_small_regular_file(file_path_, kMaxFileBytes);
  if (file.outcome != SmallFileRead::Outcome::read || unreadable_part(file.bytes)) return false;
  return IniDocument(std::move(file.bytes)).value(section, key) == text;
}

void IniFileStore::write_out() {
  const std::string folder = std::filesystem::path(file_path_).parent_path().string();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    throw Failure(cannot_write("the folder " + tarvel::quoted(folder) + " cannot be made (" + error_text(ec) + ")"));

  const std::string lock_path = file_path_ + ".lock";
  if (const auto foreign = foreign_lock(lock_path)) throw Failure(cannot_write(*foreign));
  clear_abandoned_lock(lock_path);
  QLockFile lock(QString::fromStdString(lock_path));
  if (!lock.tryLock(kLockWaitMilliseconds)) {
    if (lock.error() == QLockFile::LockFailedError) {
      qint64 pid = 0;
      QString host, application;
      lock.getLockInfo(&pid, &host, &application);
      throw Failure(cannot_write("another program (" + tarvel::quoted(application.toStdString()) + ", process " +
                                 std::to_string(pid) + ") is writing it and holds its lock file " +
                                 tarvel::quoted(lock_path) + "; if no such program runs, remove that file"));
    }
    std::string why = why_file_cannot_be_written(file_path_, document_.bytes().size());
    if (why.empty()) why = "its lock file " + tarvel::quoted(lock_path) + " could not be made";
    throw Failure(cannot_write(why));
  }

  IniDocument document = document_on_disk();
  for (const Change& change : waiting_) document.set(change.section, change.key, change.text);
  const std::string target = final_target_of(file_path_);
  if (target.empty()) throw Failure(cannot_write("its symbolic links go round in a loop"));
  remove_killed_replacements(target);
  const std::string error = replace_file_durably(target, document.bytes());
  if (!error.empty()) throw Failure(cannot_write(error));
  document_ = std::move(document);
  waiting_.clear();
}

IniDocument IniFileStore::document_on_disk() {
  SmallFileRead file = read_small_regular_file(file_path_, kMaxFileBytes);
  switch (file.outcome) {
    case SmallFileRead::Outcome::missing:
      // Gone since it was read (its folder removed, say): what this run
      // read and saved is what it runs on, and all of it is written anew.
      return document_;
    case SmallFileRead::Outcome::failed:
      throw Failure(cannot_write("it cannot be read (" + file.what + ")"));
    case SmallFileRead::Outcome::not_a_file:
      throw Failure("The settings file " + tarvel::quoted(file_path_) + " is now " + described(file_path_, file.what) +
                    ", not a file, so Tarvel leaves it alone and saves nothing. Remove or rename it, and the " +
                    "next change is saved in a new settings file.");
    case SmallFileRead::Outcome::too_big: {
      const std::string notice = move_aside_too_big(file.size);
      if (writes_refused_) throw Failure(*writes_refused_);
      if (on_notice) on_notice(notice);
      // What this run read and saved is all there is left to write.
      return document_;
    }
    case SmallFileRead::Outcome::read:
      break;
  }
  const auto what = unreadable_part(file.bytes);
  if (!what) return IniDocument(std::move(file.bytes));
  // Someone else left the file in a form that cannot be read as a whole:
  // keep it aside before the save leaves out what cannot be read.
  if (file.bytes != damaged_bytes_kept_) {
    const std::string notice = keep_unreadable_copy(file.bytes, *what);
    if (writes_refused_) throw Failure(*writes_refused_);
    damaged_bytes_kept_ = file.bytes;
    if (on_notice) on_notice(notice);
  }
  return IniDocument(file.bytes).readable_part();
}

std::string device_for_port(const IniDocument& settings, int number) {
  if (auto device = settings.value("Ports", "Com" + std::to_string(number))) return *device;
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::string IniFileStore::device_for_port(int number) const { return tarvel::device_for_port(document_, number); }
std::string IniFileStore::lock_folder() const {
  const auto folder = document_.value("Ports", "LockFolder");
  return folder && !folder->empty() ? *folder : kDefaultLockFolder;
}

}  // namespace tarvel
