/*
 * Formats notices and log lines for a descriptor and writes each one through write_line.
 * notice_line flattens the text to one "tarvel: " line. StderrLog puts the local time with
 * milliseconds in front first. write_line adds the "<N>" priority prefix only when
 * is_journal_stream matches the descriptor against $JOURNAL_STREAM, then loops until every byte is
 * written or the write fails.
 */
#include "os/stderr_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarvel {

// For example, "a  \n\n  b" becomes "tarvel: a b\n". A text that opens with a break also strips
// the blank after the colon, and it comes back before the next character.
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

// One write for the whole line, so that lines of other writers do not cut
// into it; its priority in front where the journal reads it.
void write_line(int descriptor, Priority priority, std::string line) {
  if (is_journal_stream(descriptor)) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "<%d>", static_cast<int>(priority));
    line.insert(0, prefix);
  }
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
    // A write interrupted by a signal is retried from the same offset.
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
  // Nanoseconds are cut to milliseconds and padded, so 13 ms gives ".013".
  std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1'000'000);
  return text;
}

}  // namespace

bool is_journal_stream(int descriptor) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  char end = 0;
  // The trailing %c makes a third conversion succeed on any extra characters, so "8:123" passes
  // and "8:123x" is rejected.
  if (std::sscanf(named, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
  struct stat stream {};
  if (::fstat(descriptor, &stream) != 0) return false;
  return stream.st_dev == device && stream.st_ino == inode;
}

void StderrNotifier::show(Priority priority, const std::string& text) {
  write_line(descriptor_, priority, notice_line(text));
}

void StderrLog::write(Priority priority, const std::string& text) {
  write_line(descriptor_, priority, notice_line(local_time_now() + " " + text));
}

}  // namespace tarvel
