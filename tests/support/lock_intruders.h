#pragma once
// What another local user can put under a serial port lock file's name in a
// world-writable lock folder, in place of a lock file: a FIFO (an open of it
// waits for a writer), an 8 GB sparse file, a symbolic link to a file that
// is not theirs, a folder, a socket.
#include <functional>
#include <string>
#include <vector>

namespace tarvel::testing {

struct LockIntruder {
  const char* name;
  // How the port's refusal names it, after the path: ", which is a FIFO, not
  // a lock file".
  std::string named;
  // Whether a program may open it at all: only the sparse file is a regular
  // file, which may be opened to be looked at, and read no further than a
  // lock file reaches.
  bool may_be_opened;
  // Makes it at `path`; the link leads to `target`.
  std::function<void(const std::string& path, const std::string& target)> make;
};

const std::vector<LockIntruder>& lock_intruders();

// The size of the sparse file.
inline constexpr long long kSparseLockBytes = 8LL << 30;

}  // namespace tarvel::testing
