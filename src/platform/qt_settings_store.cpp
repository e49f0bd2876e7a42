#include "platform/qt_settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/failure.h"
#include "platform/file_durability.h"
#include "settings/ini_file_check.h"

namespace tarvel {

namespace {

QString full_key(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

// The controls hold 8-bit texts, one character per byte, as the widgets show
// them in Latin-1; the file holds them as UTF-8, which reads back the same.
QString stored_text(const std::string& value) {
  return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
}

std::string text_of(const QVariant& value) {
  // A hand-written "a,b" reads back as a list; what this program writes never does.
  const QString text = value.metaType().id() == QMetaType::QStringList ? value.toStringList().join(",")
                                                                        : value.toString();
  return text.toLatin1().toStdString();
}

enum class ReadResult { missing, read, failed };

// The whole file, or why it could not be read.
ReadResult read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Nothing there to lose: no file, or a folder on its path that is a file.
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::missing;
    error = std::strerror(errno);
    return ReadResult::failed;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return ReadResult::failed;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::read;
}

// Why the file cannot be read as a whole, or nothing when it can.
std::optional<std::string> unreadable_part(const std::string& bytes) {
  if (!is_valid_utf8(bytes)) return "it holds characters that are not UTF-8";
  if (const int line = first_unreadable_ini_line(bytes); line != 0) {
    return "line " + std::to_string(line) + " cannot be read";
  }
  return std::nullopt;
}

// QSettings locks the file with "<file>.lock" while it writes; the lock names
// its owner, and a lock whose owner is gone is taken over at once. A program
// killed between making the lock and writing its name into it leaves an
// empty lock, which Qt would honour for 30 seconds, with the window frozen.
// Writing the name follows the making at once, so an empty lock older than a
// second is abandoned: remove it, waiting out that second where needed.
void clear_abandoned_lock(const std::string& file_path) {
  const std::string lock = file_path + ".lock";
  for (;;) {
    struct stat info {};
    if (::stat(lock.c_str(), &info) != 0 || info.st_size != 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double age = static_cast<double>(now.tv_sec - info.st_mtim.tv_sec) +
                       static_cast<double>(now.tv_nsec - info.st_mtim.tv_nsec) / 1e9;
    if (age >= 1.0 || age < -1.0) {
      ::unlink(lock.c_str());
      return;
    }
    const double wait = std::max(0.01, 1.0 - age);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

std::string lowered(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

std::string default_settings_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      // No usable HOME: the home folder of the account.
      const passwd* account = ::getpwuid(::getuid());
      home = account != nullptr ? account->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/Tarvel/Tarvel.ini";
}

QtSettingsStore::QtSettingsStore(std::string file_path) : file_path_(std::move(file_path)) {
  renew_settings();
  check_file_on_open();
}

QtSettingsStore::~QtSettingsStore() = default;

void QtSettingsStore::renew_settings() {
  // The new object is made before the old one goes, so that Qt keeps its
  // cached copy of the file, with any change still waiting to be written.
  auto fresh = std::make_unique<QSettings>(QString::fromStdString(file_path_), QSettings::IniFormat);
  settings_ = std::move(fresh);
}

void QtSettingsStore::check_file_on_open() {
  last_seen_ = stamp_of_file();
  std::string bytes;
  std::string error;
  switch (read_whole_file(file_path_, bytes, error)) {
    case ReadResult::missing:
      return;
    case ReadResult::failed:
      writes_refused_ = "The settings file " + file_path_ + " cannot be read (" + lowered(error) +
                        "), so Tarvel leaves it as it is and saves nothing.";
      startup_notice_ = "Tarvel could not read its settings file " + file_path_ + " (" + lowered(error) +
                        "). It starts with its default settings and will not change that file.";
      return;
    case ReadResult::read:
      break;
  }
  auto what = unreadable_part(bytes);
  if (!what && settings_->status() == QSettings::FormatError) what = "it is not a well-formed settings file";
  if (!what) return;
  startup_notice_ = keep_unreadable_copy(bytes, *what);
  renew_settings();
}

void QtSettingsStore::check_file_changed_by_others() {
  const auto stamp = stamp_of_file();
  if (!stamp || stamp == last_seen_) return;
  last_seen_ = stamp;
  std::string bytes;
  std::string error;
  if (read_whole_file(file_path_, bytes, error) != ReadResult::read) return;
  // The write that follows reads the file again and would drop what it
  // cannot read.
  if (const auto what = unreadable_part(bytes)) {
    const std::string notice = keep_unreadable_copy(bytes, *what);
    if (on_notice) on_notice(notice);
  }
}

std::optional<QtSettingsStore::FileStamp> QtSettingsStore::stamp_of_file() const {
  struct stat info {};
  if (::stat(file_path_.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<unsigned long long>(info.st_size);
  stamp.modified_seconds = info.st_mtim.tv_sec;
  stamp.modified_nanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

std::string QtSettingsStore::keep_unreadable_copy(const std::string& bytes, const std::string& what) {
  // A name of its own, even when an earlier start made a copy this second.
  const std::string base = unreadable_copy_name(file_path_, std::time(nullptr));
  std::string copy = base;
  std::error_code ec;
  for (int attempt = 2; std::filesystem::exists(copy, ec) && attempt < 100; ++attempt) {
    copy = base + "-" + std::to_string(attempt);
  }
  const std::string error = write_new_file_durably(copy, bytes);
  if (!error.empty()) {
    // Without a copy, the next write would lose what could not be read.
    writes_refused_ = "The settings file " + file_path_ + " could not be read as a whole (" + what +
                      ") and no copy of it could be kept (" + error + "), so Tarvel saves nothing.";
    return "Tarvel could not read all of its settings file " + file_path_ + " (" + what +
           "). It goes on with the settings it could read, but will not change that file, "
           "since no copy of it could be kept (" + error + ").";
  }
  unreadable_copy_ = copy;
  return "Tarvel could not read all of its settings file " + file_path_ + " (" + what +
         "). A copy of it as it was is kept in " + copy + ". Tarvel goes on with the settings it could read.";
}

std::string QtSettingsStore::get_setting(const std::string& section, const std::string& key,
                                         const std::string& default_value) {
  const QString full = full_key(section, key);
  if (!settings_->contains(full)) return default_value;
  return text_of(settings_->value(full));
}

void QtSettingsStore::save_setting(const std::string& section, const std::string& key, const std::string& value) {
  check_file_changed_by_others();
  if (writes_refused_) throw Failure(*writes_refused_);
  clear_abandoned_lock(file_path_);
  // QSettings keeps the first error it met; start each save from a clean one.
  if (settings_->status() != QSettings::NoError) renew_settings();
  settings_->setValue(full_key(section, key), stored_text(value));
  settings_->sync();
  // A format error is met while reading the file back before the write, and
  // Qt writes all the same; only an access error means the write failed. The
  // value stays waiting in Qt's copy and goes out with the next write that
  // succeeds.
  if (settings_->status() == QSettings::AccessError) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_path_, ec);
    std::string why = why_file_cannot_be_written(file_path_, ec ? 0 : static_cast<std::size_t>(size));
    if (why.empty()) why = "it could not be replaced or locked";
    throw Failure("The settings file " + file_path_ + " could not be written: " + why + ".");
  }
  sync_directory_of(file_path_);
  last_seen_ = stamp_of_file();
}

std::string QtSettingsStore::device_for_port(int number) const {
  const QString key = "Ports/Com" + QString::number(number);
  if (settings_->contains(key)) return text_of(settings_->value(key));
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace tarvel
