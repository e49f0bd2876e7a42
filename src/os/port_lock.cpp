#include "os/port_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "os/error_text.h"

namespace tarvel {
namespace {

// The lock directories in Qt Serial Port's order; the temporary folder last.
std::vector<std::string> lock_directories() {
  std::vector<std::string> folders = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                      "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
  const char* temp = std::getenv("TMPDIR");
  std::string temp_folder = temp && *temp ? temp : "/tmp";
  while (temp_folder.size() > 1 && temp_folder.back() == '/') temp_folder.pop_back();
  folders.push_back(temp_folder);
  return folders;
}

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

std::string text_of(int fd) {
  std::string text;
  char buffer[512];
  while (text.size() < 4096) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Judges a lock file's text; the path and the owner are the caller's.
void judge(const std::string& text, PortLock& lock) {
  const std::vector<std::string> lines = lines_of(text);
  lock.pid = lines.empty() ? 0 : pid_of(lines[0]);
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

std::string removal_command(const std::string& path) { return (may_remove_file(path) ? "rm " : "sudo rm ") + path; }

}  // namespace

std::string port_lock_file(const std::string& device) {
  std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string file = "/LCK.." + name;
  for (const std::string& folder : lock_directories()) {
    if (::access(folder.c_str(), R_OK) != 0) continue;
    if (::access((folder + file).c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0) return folder + file;
  }
  return {};
}

PortLock read_port_lock(const std::string& path) {
  PortLock lock;
  lock.path = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0) {  // there, but this user may not read it
      lock.holder = PortLock::Holder::unnamed;
      lock.user = user_name(file.st_uid);
    }
    return lock;
  }
  struct stat file {};
  const std::string owner = ::fstat(fd, &file) == 0 ? user_name(file.st_uid) : std::string();
  judge(text_of(fd), lock);
  ::close(fd);
  if (lock.holder != PortLock::Holder::running || lock.user.empty()) lock.user = owner;
  return lock;
}

std::string remove_stale_port_lock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? std::string() : error_text(errno);
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_it{fd};
  // Qt keeps its lock files locked for as long as it holds them, and takes
  // this lock before it removes a stale one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return "a running program holds it open";
  PortLock again;
  judge(text_of(fd), again);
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
             why + ". Remove it, then choose the port again: " + removal_command(lock.path);
    }
    case PortLock::Holder::unnamed:
      return port + ": the port is locked by " + lock.path +
             ", which does not say which program holds it. If no other program uses the port, remove it, then "
             "choose the port again: " +
             removal_command(lock.path);
    case PortLock::Holder::none:
      break;
  }
  return port + ": the port was locked by another program a moment ago (" + lock.path + "); choose it again";
}

std::string port_lock_removed_notice(const std::string& port, const PortLock& lock) {
  return port + ": removed the lock file " + lock.path + " left by " + who(lock) + ", which no longer runs";
}

}  // namespace tarvel
