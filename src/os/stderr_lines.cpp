#include "os/stderr_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tarvel {

std::string notice_line(const std::string& text) {
  std::string line = "tarvel: ";
  bool pending_blank = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\n' || c == '\r') {
      // Blanks before the break go too.
      while (!line.empty() && line.back() == ' ') line.pop_back();
      pending_blank = true;
      continue;
    }
    if (pending_blank) {
      if (c == ' ' || c == '\t') continue;
      line += ' ';
      pending_blank = false;
    }
    line += c;
  }
  return line + "\n";
}

namespace {

// One write for the whole line, so that lines of other writers do not cut into it.
void write_line(int descriptor, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: nothing more to do
    done += static_cast<std::size_t>(n);
  }
}

std::string local_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1'000'000);
  return text;
}

}  // namespace

void StderrNotifier::notice(const std::string& text) { write_line(descriptor_, notice_line(text)); }

void StderrLog::line(const std::string& text) { write_line(descriptor_, notice_line(local_time_now() + " " + text)); }

}  // namespace tarvel
