#include "os/port_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "os/error_text.h"
#include "os/file_durability.h"

namespace tarvel {
namespace {

std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string first_line_of(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The process number at the start of a lock file's first line: blanks, the
// digits, then the end of the line or a blank.
long pid_of(const std::string& first_line) {
  const std::size_t start = first_line.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  long pid = 0;
  const char* end = first_line.data() + first_line.size();
  const auto [stop, error] = std::from_chars(first_line.data() + start, end, pid);
  if (error != std::errc() || pid <= 0) return 0;
  if (stop != end && *stop != ' ' && *stop != '\t' && *stop != '\r') return 0;
  return pid;
}

// The highest process number Linux gives (its pid_max can be at most this).
constexpr std::int32_t kHighestPid = 4194304;

// The number of a lock file in the binary form: four bytes, as the machine
// stores an int; 0 when the text is not one.
long binary_pid_of(const std::string& text) {
  if (text.size() != sizeof(std::int32_t)) return 0;
  std::int32_t pid = 0;
  std::memcpy(&pid, text.data(), sizeof pid);
  return pid > 0 && pid <= kHighestPid ? pid : 0;
}

// Whether what `info` describes may be opened and read as a lock file;
// otherwise the lock says what it is.
bool is_lock_file(const struct stat& info, PortLock& lock) {
  if (!S_ISREG(info.st_mode)) {
    lock.holder = PortLock::Holder::not_a_file;
    lock.kind = kind_of_file(info.st_mode);
    return false;
  }
  if (info.st_size > kLockFileMostBytes) {
    lock.holder = PortLock::Holder::too_big;
    lock.size = static_cast<long long>(info.st_size);
    return false;
  }
  return true;
}

// Opens the lock file at `path` for reading when it is one: a regular file,
// reached without a symbolic link, no longer than a lock file. Whatever else
// stands there is looked at only, never opened (a FIFO would block the open,
// a device would take it as its own). Returns the descriptor, or -1 with
// the lock's holder and owner said.
int open_lock_file(const std::string& path, PortLock& lock) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) {
    lock.holder = errno == ENOENT ? PortLock::Holder::none : PortLock::Holder::unnamed;
    return -1;
  }
  lock.user = user_name(seen.st_uid);
  if (!is_lock_file(seen, lock)) return -1;
  // Without waiting and without following a link, whatever was put there
  // since it was looked at; then looked at again, as opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Gone meanwhile, replaced by a link, or this user may not read it.
    lock.holder = errno == ENOENT  ? PortLock::Holder::none
                  : errno == ELOOP ? PortLock::Holder::not_a_file
                                   : PortLock::Holder::unnamed;
    if (lock.holder == PortLock::Holder::not_a_file) lock.kind = kind_of_file(S_IFLNK);
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !is_lock_file(opened, lock)) {
    if (lock.holder == PortLock::Holder::none) lock.holder = PortLock::Holder::unnamed;
    ::close(fd);
    return -1;
  }
  lock.user = user_name(opened.st_uid);
  return fd;
}

// What a lock file holds, and no more than a lock file can: a longer one
// marks the lock too big.
std::string text_of(int fd, PortLock& lock) {
  std::string text;
  char buffer[kLockFileMostBytes + 1];
  while (text.size() <= static_cast<std::size_t>(kLockFileMostBytes)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer - text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > static_cast<std::size_t>(kLockFileMostBytes)) {
    lock.holder = PortLock::Holder::too_big;
    lock.size = static_cast<long long>(text.size());
  }
  return text;
}

// Judges a lock file's text; the path and the owner are the caller's.
void judge(const std::string& text, PortLock& lock) {
  const std::vector<std::string> lines = lines_of(text);
  lock.pid = lines.empty() ? 0 : pid_of(lines[0]);
  if (lock.pid == 0) lock.pid = binary_pid_of(text);
  if (lock.pid == 0) {
    lock.holder = PortLock::Holder::unnamed;
    return;
  }
  // Qt writes the boot it was taken in: a lock from before a reboot is stale
  // whatever now runs under its number.
  if (lines.size() >= 5 && !lines[4].empty() && lines[4] != first_line_of("/proc/sys/kernel/random/boot_id")) {
    lock.holder = PortLock::Holder::gone;
    return;
  }
  if (::kill(static_cast<pid_t>(lock.pid), 0) != 0 && errno == ESRCH) {
    lock.holder = PortLock::Holder::gone;
    return;
  }
  lock.holder = PortLock::Holder::running;
  const std::string proc = "/proc/" + std::to_string(lock.pid);
  lock.command = first_line_of(proc + "/comm");
  struct stat process {};
  if (::stat(proc.c_str(), &process) == 0) lock.user = user_name(process.st_uid);
}

std::string who(const PortLock& lock) {
  std::string text = "pid " + std::to_string(lock.pid);
  if (!lock.user.empty()) text += ", user " + lock.user;
  return text;
}

// A folder is removed with rmdir, which removes an empty one only: what
// someone left in it is theirs to look at, not to lose to an "rm -r".
std::string removal_command(const std::string& path, bool folder) {
  return std::string(may_remove_file(path) ? "" : "sudo ") + (folder ? "rmdir " : "rm ") + path;
}

// "If no other program uses the port, remove it, then choose the port
// again: rm …".
std::string removal_advice(const PortLock& lock) {
  return "If no other program uses the port, remove it, then choose the port again: " +
         removal_command(lock.path, lock.kind == kind_of_file(S_IFDIR));
}

std::string made_by(const PortLock& lock) { return lock.user.empty() ? "" : " (made by user " + lock.user + ")"; }

}  // namespace

std::string port_lock_file(const std::string& device, const std::string& folder) {
  std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
  for (char& c : name)
    if (c == '/') c = '_';
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + "/LCK.." + name;
}

PortLock read_port_lock(const std::string& path) {
  PortLock lock;
  lock.path = path;
  const int fd = open_lock_file(path, lock);
  if (fd < 0) return lock;
  const std::string owner = lock.user;
  const std::string text = text_of(fd, lock);
  ::close(fd);
  if (lock.holder == PortLock::Holder::too_big) return lock;
  judge(text, lock);
  if (lock.holder != PortLock::Holder::running || lock.user.empty()) lock.user = owner;
  return lock;
}

std::string remove_stale_port_lock(const std::string& path) {
  PortLock again;
  const int fd = open_lock_file(path, again);
  if (fd < 0) return again.holder == PortLock::Holder::none ? std::string() : "it changed meanwhile";
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_it{fd};
  // Qt keeps its lock files locked for as long as it holds them, and takes
  // this lock before it removes a stale one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return "a running program holds it open";
  const std::string text = text_of(fd, again);
  if (again.holder == PortLock::Holder::too_big) return "it changed meanwhile";
  judge(text, again);
  if (again.holder != PortLock::Holder::gone) return "it changed meanwhile";
  // Still the file that was read, not one that another program has just put
  // in its place.
  struct stat opened {
  }, named{};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return {};
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return "it changed meanwhile";
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return error_text(errno);
  return {};
}

int OwnPortLock::take(const std::string& path) {
  release();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  // Readable by every user, whatever the umask, so that other programs see
  // whose it is; locked while held, as Qt's programs lock theirs and look
  // for that lock before they remove a lock file they take for stale.
  ::fchmod(fd, 0644);
  ::flock(fd, LOCK_EX | LOCK_NB);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
  ssize_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd, text + written, static_cast<std::size_t>(length - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::unlink(path.c_str());
      ::close(fd);
      return error;
    }
    written += n;
  }
  struct stat made {};
  ::fstat(fd, &made);
  path_ = path;
  fd_ = fd;
  device_ = made.st_dev;
  inode_ = made.st_ino;
  return 0;
}

void OwnPortLock::release() {
  if (fd_ < 0) return;
  struct stat named {};
  if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

bool may_remove_file(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  struct stat dir {
  }, file{};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  // In a sticky folder (/run/lock is one) only the file's or the folder's
  // owner removes a file, or root.
  if (!(dir.st_mode & S_ISVTX) || ::geteuid() == 0) return true;
  if (::lstat(path.c_str(), &file) != 0) return true;
  return file.st_uid == ::geteuid() || dir.st_uid == ::geteuid();
}

std::string port_lock_refusal(const std::string& port, const PortLock& lock, const std::string& why_not_removed) {
  switch (lock.holder) {
    case PortLock::Holder::running: {
      const std::string program = lock.command.empty() ? "another program" : lock.command;
      return port + ": the port is in use by " + program + " (" + who(lock) + "), which holds the lock file " +
             lock.path;
    }
    case PortLock::Holder::gone: {
      const std::string why = !may_remove_file(lock.path) ? "Tarvel may not remove that file"
                              : why_not_removed.empty()   ? "Tarvel did not remove it"
                                                          : "Tarvel could not remove it (" + why_not_removed + ")";
      return port + ": the port is locked by " + lock.path + ", left by " + who(lock) + ", which no longer runs; " +
             why + ". Remove it, then choose the port again: " + removal_command(lock.path, false);
    }
    case PortLock::Holder::unnamed:
      return port + ": the port is locked by " + lock.path + ", which does not say which program holds it. " +
             removal_advice(lock);
    case PortLock::Holder::not_a_file:
      return port + ": the port is locked by " + lock.path + ", which is " + lock.kind + ", not a lock file" +
             made_by(lock) + "; Tarvel leaves it alone. " + removal_advice(lock);
    case PortLock::Holder::too_big:
      return port + ": the port is locked by " + lock.path + ", which is " + std::to_string(lock.size) +
             " bytes long, far more than a lock file holds" + made_by(lock) + "; Tarvel leaves it alone. " +
             removal_advice(lock);
    case PortLock::Holder::none:
      break;
  }
  return port + ": the port was locked by another program a moment ago (" + lock.path + "); choose it again";
}

std::string port_lock_removed_notice(const std::string& port, const PortLock& lock) {
  return port + ": removed the lock file " + lock.path + " left by " + who(lock) + ", which no longer runs";
}

}  // namespace tarvel
