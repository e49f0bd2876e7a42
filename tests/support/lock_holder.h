#pragma once
// Who holds a serial port's lock file, as the messages name it: a process's
// command name (/proc/<pid>/comm), a user's name, and the whole refusal for
// a port that this test program itself holds open.
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "os/port_lock.h"

namespace tarvel::testing {

inline std::string first_line_of(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

inline std::string user_name_of(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

// What follows "Com3 (/dev/pts/4)" when the port is refused because this
// program holds the device open on another port object.
inline std::string held_by_this_program(const std::string& device) {
  return ": the port is in use by " + first_line_of("/proc/self/comm") + " (pid " + std::to_string(::getpid()) +
         ", user " + user_name_of(::geteuid()) + "), which holds the lock file " + port_lock_file(device);
}

}  // namespace tarvel::testing
