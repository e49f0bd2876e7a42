#pragma once
// The lines Tarvel writes on standard error: the notices of the headless
// program and of a window without a tray icon, and the log of what it does to
// the clock and the port. Plain POSIX, so that every layer above can write
// them.
//
// When the descriptor is the stream that systemd connected to the journal
// ($JOURNAL_STREAM names its device and inode), each line starts with its
// priority, "<3>" for an error, "<4>" a warning, "<6>" information, which
// the journal takes off and keeps.
#include <string>

#include "core/io/alerts.h"

namespace tarvel {

// One line per notice on a descriptor (standard error unless told):
// "tarvel: <text>", with the line breaks of the text made blanks.
class StderrNotifier : public Notifier {
 public:
  explicit StderrNotifier(int descriptor = 2) : descriptor_(descriptor) {}
  void show(Priority priority, const std::string& text) override;

 private:
  int descriptor_;
};

// The log on a descriptor (standard error unless told): one line each,
// "tarvel: 2026-12-16 10:00:02.013 <text>", the time local.
class StderrLog : public Log {
 public:
  explicit StderrLog(int descriptor = 2) : descriptor_(descriptor) {}
  void write(Priority priority, const std::string& text) override;

 private:
  int descriptor_;
};

// "tarvel: <text>\n" with every run of line breaks and the blanks around
// them made one blank.
std::string notice_line(const std::string& text);

// Whether `descriptor` is the stream that $JOURNAL_STREAM ("<device>:<inode>")
// names.
bool is_journal_stream(int descriptor);

}  // namespace tarvel
