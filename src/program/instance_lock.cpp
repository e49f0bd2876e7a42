#include "program/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "os/error_text.h"
#include "os/file_durability.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMostLinks = 40;

// The folder's own name, its links resolved as far as it exists.
fs::path resolved_folder(const fs::path& folder) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(folder, ec);
  return ec ? folder : resolved;
}

std::string account_text(uid_t uid) {
  const passwd* account = ::getpwuid(uid);
  const std::string number = "uid " + std::to_string(uid);
  return account != nullptr ? "user " + std::string(account->pw_name) + " (" + number + ")" : number;
}

// Why `path` is no folder that only this user may enter and write to, or
// "" when it is one. A symbolic link counts as what it leads to only when
// `follow` (a folder the user named, or the system made).
std::string not_private(const std::string& path, bool follow) {
  struct stat info {};
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return error_text(errno);
  if (!S_ISDIR(info.st_mode)) return "it is " + kind_of_file(info.st_mode) + ", not a folder";
  if (info.st_uid != ::geteuid()) return "it belongs to " + account_text(info.st_uid);
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("its mode is ") + mode + ", so others may enter it (it must be 0700)";
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) return "Tarvel may not write to it (" + error_text(errno) + ")";
  return "";
}

// FNV-1a, 64 bits: the same name for the same file in every build.
std::string hash_text(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

std::string resolved_settings_path(const std::string& path) {
  std::error_code ec;
  const fs::path given = fs::absolute(path, ec);
  if (ec) return path;
  fs::path current = given;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) break;
    const fs::path next = target.is_absolute() ? target : resolved_folder(current.parent_path()) / target;
    // The kernel follows the link to something its text does not name (a
    // pipe, a file deleted meanwhile): no other name leads there.
    struct stat reached {};
    if (::stat(next.c_str(), &reached) != 0 && ::stat(current.c_str(), &reached) == 0) return given.string();
    current = next;
  }
  const fs::path name = current.filename();
  if (name.empty() || name == "." || name == "..") return resolved_folder(current).string();
  return (resolved_folder(current.parent_path()) / name).string();
}

InstanceLock::InstanceLock(const std::string& settings_path) : settings_path_(settings_path) {
  if (find_folder()) take();
}

InstanceLock::~InstanceLock() {
  if (fd_ < 0) return;
  // Removed while still held: a start that opened it meanwhile finds it
  // gone (below, in take) and makes a new one.
  ::unlink(lock_path().c_str());
  ::close(fd_);
}

std::string InstanceLock::socket_path() const { return folder_ + "/tarvel-" + hash_text(settings_path_); }

bool InstanceLock::find_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string named = runtime != nullptr ? runtime : "";
  if (!named.empty()) {
    const std::string why = named[0] == '/' ? not_private(named, true) : "it is not an absolute path";
    if (why.empty()) {
      folder_ = named;
      return true;
    }
    notice_ = "XDG_RUNTIME_DIR names " + named + ", which Tarvel cannot use for its lock (" + why + ")";
  }
  const std::string uid = std::to_string(::geteuid());
  const std::string session = "/run/user/" + uid;
  const std::string own = "/tmp/tarvel-" + uid;
  if (not_private(session, true).empty()) {
    folder_ = session;
  } else {
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
      refusal_ = "Tarvel could not make the folder " + own + " for its lock, which keeps a second Tarvel off the " +
                 "settings file " + settings_path_ + " (" + error_text(errno) + "), so it does not start. " +
                 "Set XDG_RUNTIME_DIR to a folder only you may enter.";
      return false;
    }
    if (const std::string why = not_private(own, false); !why.empty()) {
      refusal_ = "Tarvel keeps its lock, which keeps a second Tarvel off the settings file " + settings_path_ +
                 ", in " + own + ", but that is no folder of its own: " + why + ". Someone else may have made " +
                 "it to keep Tarvel out, so Tarvel does not start. Remove it (sudo rm -r " + own +
                 ") and start Tarvel again, or set XDG_RUNTIME_DIR to a folder only you may enter.";
      return false;
    }
    folder_ = own;
  }
  if (!notice_.empty()) notice_ += "; it keeps it in " + folder_ + " instead.";
  // Qt makes its own runtime files there too, and says nothing of a
  // missing XDG_RUNTIME_DIR.
  if (named != folder_) ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  return true;
}

bool InstanceLock::take() {
  const std::string path = lock_path();
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      refusal_ = "Tarvel could not open its lock file " + path + " (" + error_text(errno) + "), so it does not start.";
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK && error != EINTR)
        refusal_ = "Tarvel could not take its lock " + path + " (" + error_text(error) + "), so it does not start.";
      return false;
    }
    // Still the file under that name, not one that an ending Tarvel has
    // just removed.
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool InstanceLock::try_again() {
  if (held()) return true;
  if (!refusal_.empty()) return false;
  return take();
}

}  // namespace tarvel
