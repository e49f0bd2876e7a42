// The words a message gives for a system error.
#include "os/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace tarvel {
namespace {

struct ErrorCase {
  int error;
  const char* text;
};

TEST(ErrorText, IsTheSystemsWordsInsideASentence) {
  const ErrorCase cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EIO, "input/output error"},
      // A first word in capitals stays so.
      {EDOTDOT, "RFS specific error"},
      {ENAVAIL, "no XENIX semaphores available"},
      {99999, "unknown error 99999"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(error_text(c.error), c.text) << c.error;
}

TEST(ErrorText, ReadsTheFileFunctionsErrorCodesAlike) {
  std::error_code ec;
  std::filesystem::create_directories("/proc/self/no-folder-here", ec);
  ASSERT_TRUE(ec);
  EXPECT_EQ(error_text(ec), error_text(ec.value()));
  EXPECT_EQ(error_text(std::make_error_code(std::errc::permission_denied)), "permission denied");
}

}  // namespace
}  // namespace tarvel
