/*
 * Holds a fixed table of five things that can stand in a lock file's place. Each entry has the
 * text a refusal uses for it, whether it may be opened, and a function that makes it at a path.
 * The table is built on the first call and shared by every later call. A maker that cannot make
 * its thing throws.
 */
#include "support/lock_intruders.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tarvel::testing {
namespace {

void fail_unless(bool done, const std::string& what) {
  if (!done) throw std::runtime_error("cannot make " + what);
}

// bind() creates the socket's file on disk, and that file stays after the descriptor is closed,
// which is all the tests need.
void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf keeps the path within sun_path and always ends it with a zero.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  fail_unless(bound, "a socket at " + path);
}

void make_sparse_file(const std::string& path) {
  // O_EXCL makes the open fail when anything is already at `path`, so an existing file is never
  // reused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // ftruncate sets the size to 8 << 30 bytes (8589934592) without writing data, so the file holds
  // a hole rather than disk blocks.
  const bool made = fd >= 0 && ::ftruncate(fd, kSparseLockBytes) == 0;
  if (fd >= 0) ::close(fd);
  fail_unless(made, "a sparse file at " + path);
}

}  // namespace

// The static is initialized once, on the first call, and C++ makes that initialization
// thread-safe.
const std::vector<LockIntruder>& lock_intruders() {
  static const std::vector<LockIntruder> intruders = {
      {"FIFO", ", which is a named pipe (FIFO), not a lock file", false,
       [](const std::string& path, const std::string&) {
         // mkfifo fails, and so throws here, when anything already exists at `path`.
         fail_unless(::mkfifo(path.c_str(), 0666) == 0, "a FIFO at " + path);
       }},
      {"8 GB sparse file",
       ", which is " + std::to_string(kSparseLockBytes) + " bytes long, far more than a lock file holds", true,
       [](const std::string& path, const std::string&) { make_sparse_file(path); }},
      {"symbolic link to a file", ", which is a symbolic link, not a lock file", false,
       [](const std::string& path, const std::string& target) { std::filesystem::create_symlink(target, path); }},
      {"folder", ", which is a folder, not a lock file", false,
       [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); }},
      {"socket", ", which is a socket, not a lock file", false,
       [](const std::string& path, const std::string&) { make_socket(path); }},
  };
  return intruders;
}

}  // namespace tarvel::testing
