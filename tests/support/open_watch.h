#pragma once
// Watches files and devices for being opened (inotify IN_OPEN), so that a
// test can tell that a program never opened them: its settings file, the
// pseudo-terminal of its port. The kernel queues the event at the open
// itself, so once the program has ended, every open it made is there.
#include <map>
#include <string>
#include <vector>

namespace tarvel::testing {

class OpenWatch {
 public:
  OpenWatch();
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Watches the file a path names (after its symbolic links). False when it
  // cannot be watched.
  bool watch(const std::string& path);
  // The watched paths opened since the last call, once per open.
  std::vector<std::string> opened();

 private:
  int fd_ = -1;
  std::map<int, std::string> paths_;
};

}  // namespace tarvel::testing
