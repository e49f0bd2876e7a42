// The simulator's time frames and the cutting of replay files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocksim/frame_builder.h"
#include "support/local_zone.h"

namespace tarvel::clocksim {
namespace {

// Builds a broken-down time with only the calendar fields set; tm_year counts from 1900 and tm_mon
// from 0, so (2026, 12, 16) gives tm_year 126, tm_mon 11, tm_mday 16.
std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

struct FrameCase {
  const char* name;
  std::tm time;
  bool without_date;
  std::string frame;
};

class FrameCases : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameCases, BuildsTheClocksTwentyThreeCharacters) {
  const FrameCase& c = GetParam();
  // FrameOptions carries the without-date flag and the four filler characters that sit between the
  // two blanks and the time of day.
  const std::string frame = build_time_frame(c.time, FrameOptions{c.without_date, "LOC "});
  EXPECT_EQ(frame, c.frame);
  // Asserted rather than expected, so that the checks below never index past the end of a short
  // frame.
  ASSERT_EQ(frame.size(), kFrameLength);
  // What the receiver tests: blanks at 8 and 9, the carriage return at 22.
  EXPECT_EQ(frame.substr(8, 2), "  ");
  EXPECT_EQ(frame[22], '\r');
}

// The year is written as two digits (2000 gives 00, 2099 gives 99), a second of 60 is written as
// it stands, and a frame without date starts with ten blanks in place of the date and its two
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Times, FrameCases,
    ::testing::Values(
        FrameCase{"afternoon", local_time(2026, 12, 16, 14, 5, 9), false, "12-16-26  LOC 14:05:09\r"},
        FrameCase{"midnight_new_year", local_time(2000, 1, 1, 0, 0, 0), false, "01-01-00  LOC 00:00:00\r"},
        FrameCase{"last_second_of_2099", local_time(2099, 12, 31, 23, 59, 59), false, "12-31-99  LOC 23:59:59\r"},
        FrameCase{"leap_second", local_time(2016, 12, 31, 23, 59, 60), false, "12-31-16  LOC 23:59:60\r"},
        FrameCase{"without_date", local_time(2026, 12, 16, 7, 8, 9), true, "          LOC 07:08:09\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// The filler must be exactly four characters; three or five throw std::invalid_argument instead of
// giving a frame of the wrong length.
TEST(FrameBuilder, TakesAnyFourFillerCharactersAndNoOtherCount) {
  const std::tm t = local_time(2003, 1, 2, 12, 34, 56);
  EXPECT_EQ(build_time_frame(t, FrameOptions{false, "abcd"}), "01-02-03  abcd12:34:56\r");
  EXPECT_THROW(build_time_frame(t, FrameOptions{false, "abc"}), std::invalid_argument);
  EXPECT_THROW(build_time_frame(t, FrameOptions{false, "abcde"}), std::invalid_argument);
}

TEST(FrameBuilder, UsesTheLocalTimeOfTheInstant) {
  // The zone object lives for the whole test, so the conversion of the instant below reads New
  // York's local time.
  const tarvel::testing::LocalZone new_york("America/New_York");
  // 2026-12-16 05:00:00 UTC is midnight in New York.
  EXPECT_EQ(build_time_frame_at(1797397200), "12-16-26  LOC 00:00:00\r");
}

struct SplitCase {
  const char* name;
  std::string data;
  std::vector<std::string> pieces;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, CutsAfterEachCarriageReturn) {
  EXPECT_EQ(split_after_carriage_returns(GetParam().data), GetParam().pieces);
}

// Each piece ends with a CR and keeps it, bytes before a frame's text (noise, or an LF after a CR)
// go with the following piece, a tail with no CR becomes a piece of its own, and empty input gives
// no pieces.
INSTANTIATE_TEST_SUITE_P(Files, SplitCases,
                         ::testing::Values(SplitCase{"empty", "", {}},
                                           SplitCase{"two_frames", "a\rb\r", {"a\r", "b\r"}},
                                           SplitCase{"noise_travels_with_its_frame", "xxa\r\nb\r", {"xxa\r", "\nb\r"}},
                                           SplitCase{"tail_without_cr", "a\rtail", {"a\r", "tail"}},
                                           SplitCase{"only_crs", "\r\r", {"\r", "\r"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel::clocksim
