// The notice lines, on a pipe.
#include "os/stderr_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>

#include "support/scoped_variable.h"

namespace tarvel {
namespace {

// One row of the notice_line table: a name that becomes the test's name, the text given, and the
// single line expected back.
struct NoticeCase {
  const char* name;
  const char* text;
  const char* line;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class NoticeLine : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeLine, IsOneLineStartingWithTheProgramName) { EXPECT_EQ(notice_line(GetParam().text), GetParam().line); }

// As these cases expect, notice_line puts "tarvel: " in front, turns each line break and the
// indentation after it into one space, turns "\r\n\r\n" between paragraphs into one space, keeps
// trailing spaces, and ends with exactly one newline, even when the text already ended in a break.
INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeLine,
    ::testing::Values(NoticeCase{"plain", "The clock could not be set.", "tarvel: The clock could not be set.\n"},
                      NoticeCase{"empty", "", "tarvel: \n"},
                      NoticeCase{"indented_lines", "Allow it with\n    sudo setcap x\nor run it as root.",
                                 "tarvel: Allow it with sudo setcap x or run it as root.\n"},
                      NoticeCase{"paragraphs", "First.\r\n\r\nSecond.  ", "tarvel: First. Second.  \n"},
                      NoticeCase{"final_break", "Ends in a break\n", "tarvel: Ends in a break\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StderrNotifier, WritesOneLinePerNotice) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  StderrNotifier notifier(fds[1]);
  notifier.notice("first");
  notifier.notice("second\nhalf");
  ::close(fds[1]);
  // The write end was closed above, so the loop reads to end of file instead of waiting for more.
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, "tarvel: first\ntarvel: second half\n");
}

// A pipe standing in for standard error; what was written to it.
class Stream {
 public:
  Stream() { ::pipe(fds_); }
  ~Stream() {
    ::close(fds_[0]);
    // written() may already have closed the write end and set it to -1; then it is not closed
    // twice.
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int descriptor() const { return fds_[1]; }
  // "<device>:<inode>" of the pipe, as systemd puts it in $JOURNAL_STREAM.
  std::string journal_name() const {
    // Decimal st_dev and st_ino of the write end, so "this" names exactly this pipe and no other
    // stream.
    struct stat info {};
    ::fstat(fds_[1], &info);
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
  // The write end is closed first: while it stays open, read would wait rather than report end of
  // file.
  std::string written() {
    ::close(fds_[1]);
    fds_[1] = -1;
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Each kind of line once, through the notifier and the log.
void write_each(int descriptor) {
  // The notifier and the log share one descriptor, and the five calls run in the order the test's
  // regex expects the lines.
  StderrNotifier notifier(descriptor);
  StderrLog log(descriptor);
  log.error("lost Com1");
  log.warning("feed failed");
  log.line("opened Com1");
  notifier.notice("could not set the clock");
  notifier.good_news("works again");
}

struct JournalCase {
  const char* name;
  // What $JOURNAL_STREAM holds; "this" for the stream's own device and inode.
  const char* journal_stream;
  // Whether each line should start with its priority in angle brackets.
  bool prefixed;
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

class JournalStream : public ::testing::TestWithParam<JournalCase> {};

TEST_P(JournalStream, EachLineCarriesItsPriorityOnlyWhenTheStreamIsTheJournals) {
  Stream stream;
  const char* given = GetParam().journal_stream;
  // A null value leaves the variable unset, "this" becomes the pipe's own device:inode, and any
  // other value is used as given.
  const std::string named = given == nullptr ? "" : std::string(given) == "this" ? stream.journal_name() : given;
  testing::ScopedVariable variable("JOURNAL_STREAM", given ? named.c_str() : nullptr);
  write_each(stream.descriptor());
  // Syslog levels: 3 for the error, 4 for the warning and the notice, 6 for the plain line and the
  // good news. Log lines carry a date and a time; notices carry neither.
  const auto priority = [&](const char* number) { return GetParam().prefixed ? "<" + std::string(number) + ">" : ""; };
  const std::regex expected(priority("3") + "tarvel: [-0-9]+ [:.0-9]+ lost Com1\n" + priority("4") +
                            "tarvel: [-0-9]+ [:.0-9]+ feed failed\n" + priority("6") +
                            "tarvel: [-0-9]+ [:.0-9]+ opened Com1\n" + priority("4") +
                            "tarvel: could not set the clock\n" + priority("6") + "tarvel: works again\n");
  const std::string got = stream.written();
  EXPECT_TRUE(std::regex_match(got, expected)) << got;
}

// "1:1" names some other stream and "this:is:not" is no device:inode pair, so neither of them gets
// prefixes.
INSTANTIATE_TEST_SUITE_P(Streams, JournalStream,
                         ::testing::Values(JournalCase{"the_journal", "this", true},
                                           JournalCase{"not_set", nullptr, false},
                                           JournalCase{"another_stream", "1:1", false},
                                           JournalCase{"garbled", "this:is:not", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
