#pragma once
// Figures the kernel keeps of a process or of one of its threads, read
// from /proc: the bytes read through system calls, the resident memory.
#include <fstream>
#include <string>

namespace tarvel::testing {

// Built with AddressSanitizer (scripts/sanitize.sh): freed memory stays in
// its quarantine and every allocation has shadow memory, so resident memory
// says nothing of what the program keeps, and a memory goal is not checked.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryFiguresHold = false;
#else
inline constexpr bool kMemoryFiguresHold = true;
#endif

// rchar of an io file ("/proc/self/io", "/proc/thread-self/io",
// "/proc/<pid>/io"): the bytes read through system calls so far; -1 when
// unreadable.
inline long long bytes_read(const std::string& io_file = "/proc/self/io") {
  std::ifstream in(io_file);
  std::string key;
  long long value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// VmRSS of a status file ("/proc/self/status", "/proc/<pid>/status"), in
// KiB; -1 when unreadable.
inline long resident_kib(const std::string& status_file = "/proc/self/status") {
  std::ifstream in(status_file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace tarvel::testing
