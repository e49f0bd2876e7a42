// The notice lines, on a pipe.
#include "os/stderr_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>

namespace tarvel {
namespace {

struct NoticeCase {
  const char* name;
  const char* text;
  const char* line;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class NoticeLine : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeLine, IsOneLineStartingWithTheProgramName) { EXPECT_EQ(notice_line(GetParam().text), GetParam().line); }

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
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, "tarvel: first\ntarvel: second half\n");
}

}  // namespace
}  // namespace tarvel
