#include "os/file_durability.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "core/quoted.h"
#include "os/error_text.h"

namespace tarvel {

namespace {

std::string parent_of(const std::string& file_path) {
  const auto parent = std::filesystem::path(file_path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Writes all bytes, retrying short writes; returns 0 or the errno.
int write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A replacement's new file is the path with this and six letters and digits.
constexpr std::string_view kNewFileMark = ".saving-";
constexpr std::size_t kSuffixLength = 6;

// Six letters and digits, for a file name of its own.
std::string random_suffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string suffix;
  for (std::size_t k = 0; k < kSuffixLength; ++k) suffix += letters[random() % (sizeof letters - 1)];
  return suffix;
}

SmallFileRead failed_read(int error) {
  SmallFileRead result;
  result.outcome = SmallFileRead::Outcome::failed;
  result.what = error_text(error);
  return result;
}

// The outcome for a path whose stat is `info`, when it is not a small
// regular file; nothing when it is one.
std::optional<SmallFileRead> refused_read(const struct stat& info, std::size_t limit) {
  SmallFileRead result;
  if (!S_ISREG(info.st_mode)) {
    result.outcome = SmallFileRead::Outcome::not_a_file;
    result.what = kind_of_file(info.st_mode);
    return result;
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    result.outcome = SmallFileRead::Outcome::too_big;
    result.size = static_cast<unsigned long long>(info.st_size);
    return result;
  }
  return std::nullopt;
}

}  // namespace

std::string kind_of_file(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  return "not a regular file";
}

SmallFileRead read_small_regular_file(const std::string& path, std::size_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return failed_read(errno);
  }
  if (auto refused = refused_read(info, limit)) return *refused;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return failed_read(errno);
  }
  SmallFileRead result;
  if (::fstat(fd, &info) != 0) {
    result = failed_read(errno);
  } else if (auto refused = refused_read(info, limit)) {
    result = *refused;
  } else {
    result.outcome = SmallFileRead::Outcome::read;
    // One byte beyond the limit tells a file that grew since the fstat.
    char buffer[65536];
    while (result.bytes.size() <= limit) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        result = failed_read(errno);
        break;
      }
      result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (result.bytes.size() > limit) {
      result.outcome = SmallFileRead::Outcome::too_big;
      result.size = result.bytes.size();
      result.bytes.clear();
    }
  }
  ::close(fd);
  return result;
}

std::string final_target_of(const std::string& path) {
  std::filesystem::path current = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current.string();
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return current.string();
    const std::filesystem::path next = target.is_absolute() ? target : current.parent_path() / target;
    // A link the kernel follows to something its text does not name (in
    // /proc/self/fd: a pipe, a file deleted meanwhile, "... (deleted)"):
    // writing to that text would make a new file of that name.
    struct stat reached {};
    if (::stat(next.c_str(), &reached) != 0 && ::stat(current.c_str(), &reached) == 0) return current.string();
    current = next;
  }
  return "";
}

std::string replace_file_durably(const std::string& path, const std::string& bytes) {
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A new name beside the file; O_EXCL never opens anything already there.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = path + std::string(kNewFileMark) + random_suffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST)
      return "no file can be made in " + tarvel::quoted(parent_of(path)) + " (" + error_text(errno) + ")";
  }
  if (fd < 0) return "no file can be made in " + tarvel::quoted(parent_of(path)) + " (" + error_text(EEXIST) + ")";
  if (existed) ::fchmod(fd, old.st_mode & 07777);
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error_text(error);
  }
  sync_directory_of(path);
  return "";
}

void remove_killed_replacements(const std::string& path) {
  const std::string prefix = std::filesystem::path(path).filename().string() + std::string(kNewFileMark);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent_of(path), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kSuffixLength || name.rfind(prefix, 0) != 0) continue;
    // A plain file only: never a folder or a link someone made under that name.
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != std::filesystem::file_type::regular) continue;
    ::unlink(it->path().c_str());
  }
}

void sync_directory_of(const std::string& file_path) {
  const int fd = ::open(parent_of(file_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string write_new_file_durably(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return error_text(errno);
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    return error_text(error);
  }
  sync_directory_of(path);
  return "";
}

std::string why_file_cannot_be_written(const std::string& file_path, std::size_t size) {
  const std::string folder = parent_of(file_path);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "the folder " + tarvel::quoted(folder) + " cannot be made (" + error_text(ec) + ")";

  std::string probe = file_path + ".probe-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return "no file can be made in " + tarvel::quoted(folder) + " (" + error_text(errno) + ")";
  // As many bytes as the new version would take, and a page more.
  int error = write_all(fd, std::string(size + 4096, '\n'));
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (error != 0) return error_text(error);

  if (std::filesystem::is_directory(file_path, ec)) return tarvel::quoted(file_path) + " is a folder";
  return "";
}

std::optional<std::string> why_settings_are_read_only(const std::string& path) {
  // Whether this process may write `target`, as a write would be judged (a
  // read-only mount counts).
  const auto refusal = [](const std::string& target, int mode) -> std::optional<std::string> {
    if (::faccessat(AT_FDCWD, target.c_str(), mode, AT_EACCESS) == 0) return std::nullopt;
    return error_text(errno);
  };
  // A save writes a new file beside the old one and a lock file, and renames
  // the new one over the old: the folder must take new files.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.root_path())
    folder = folder.parent_path();
  if (const auto why = refusal(folder.string(), W_OK | X_OK))
    return "the folder " + tarvel::quoted(folder.string()) + ": " + *why;
  if (std::filesystem::exists(path, ec)) {
    if (const auto why = refusal(path, W_OK)) return *why;
  }
  return std::nullopt;
}

}  // namespace tarvel
