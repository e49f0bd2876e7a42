/*
 * Reports which watched paths were opened: one non-blocking inotify descriptor is made at
 * construction, watch files each path under its watch descriptor, and opened drains the queue,
 * mapping each event back through that number.
 */
#include "support/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace tarvel::testing {

OpenWatch::OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool OpenWatch::watch(const std::string& path) {
  const int wd = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  if (wd < 0) return false;
  paths_[wd] = path;
  return true;
}

std::vector<std::string> OpenWatch::opened() {
  std::vector<std::string> paths;
  alignas(inotify_event) char buffer[4096];
  ssize_t n = 0;
  // Reads until the non-blocking descriptor has nothing queued; each read may hold several events.
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_OPEN) != 0) paths.push_back(paths_[event.wd]);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return paths;
}

}  // namespace tarvel::testing
