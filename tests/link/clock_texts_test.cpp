// Reading the time and date texts of a frame, and the order of day and month.
#include "link/clock_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/failure.h"
#include "core/quoted.h"
#include "support/failure_matchers.h"

namespace tarvel {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

struct TimeCase {
  const char* text;
  const char* read;  // "HH:MM:SS", or nullptr when the text must fail
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeText, ReadsStrictly) {
  const auto& c = GetParam();
  if (c.read == nullptr) {
    EXPECT_THAT([&] { read_time_of_day(c.text); },
                testing::ThrowsFailure(AllOf(HasSubstr(quoted(c.text)), HasSubstr("not a time of day"))));
  } else {
    EXPECT_EQ(to_text(read_time_of_day(c.text)), c.read);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TimeText,
                         ::testing::Values(TimeCase{"00:00:00", "00:00:00"}, TimeCase{"23:59:59", "23:59:59"},
                                           TimeCase{"12:34:56", "12:34:56"}, TimeCase{"07.08.09", "07:08:09"},
                                           TimeCase{"07 08 09", "07:08:09"}, TimeCase{"24:00:00", nullptr},
                                           TimeCase{"12:60:00", nullptr}, TimeCase{"12:00:60", nullptr},
                                           TimeCase{"1:00:00", nullptr}, TimeCase{"12:00:0", nullptr},
                                           TimeCase{"12:00:000", nullptr}, TimeCase{"12:00:00 ", nullptr},
                                           TimeCase{" 2:00:00", nullptr}, TimeCase{"+1:00:00", nullptr},
                                           TimeCase{"12000000", nullptr}, TimeCase{"ab:cd:ef", nullptr},
                                           TimeCase{"", nullptr}, TimeCase{"12:3a:00", nullptr},
                                           // Control characters of a garbled line are quoted visibly.
                                           TimeCase{"\x1b]0;x\x07:00", nullptr}));

struct DateCase {
  DayMonthOrder order;
  const char* text;
  // "YYYY-MM-DD"; "none" when the text has the form but that reading is no
  // date of the calendar; "form" when the text has not the form of a date.
  const char* read;
};

void PrintTo(const DateCase& c, std::ostream* os) {
  *os << (c.order == DayMonthOrder::month_first ? "month first " : "day first ") << '"' << c.text << '"';
}

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, ReadsStrictlyInTheOrderGiven) {
  const auto& c = GetParam();
  if (std::string(c.read) == "form") {
    EXPECT_THAT([&] { read_date_in_order(c.text, c.order); },
                testing::ThrowsFailure(HasSubstr("is not a date"), kDateUnreadable));
  } else {
    const auto date = read_date_in_order(c.text, c.order);
    EXPECT_EQ(date ? to_text(*date) : "none", c.read);
  }
}

constexpr auto M = DayMonthOrder::month_first;
constexpr auto D = DayMonthOrder::day_first;

INSTANTIATE_TEST_SUITE_P(
    Texts, DateText,
    ::testing::Values(DateCase{M, "12-16-2026", "2026-12-16"}, DateCase{M, "01/02/2003", "2003-01-02"},
                      DateCase{D, "16-12-2026", "2026-12-16"}, DateCase{D, "01.02.2003", "2003-02-01"},
                      DateCase{M, "02-29-2028", "2028-02-29"}, DateCase{M, "02-29-2000", "2000-02-29"},
                      DateCase{M, "12-31-2099", "2099-12-31"}, DateCase{M, "02-29-2026", "none"},
                      DateCase{M, "02-29-2100", "none"}, DateCase{M, "04-31-2026", "none"},
                      DateCase{M, "13-01-2026", "none"}, DateCase{M, "00-10-2026", "none"},
                      DateCase{M, "10-00-2026", "none"}, DateCase{M, "16-12-2026", "none"},
                      DateCase{D, "12-16-2026", "none"}, DateCase{M, "12-16-26", "form"},
                      DateCase{M, "12-16-2026 ", "form"}, DateCase{M, "12162026xx", "form"},
                      DateCase{M, "      2026", "form"}, DateCase{M, "1a-16-2026", "form"},
                      DateCase{M, "12-16-20a6", "form"}, DateCase{M, "", "form"}));

// Every frame quotes its own text, so only the kind tells that a failure
// repeats: texts that do not read share one kind, whatever they hold.
TEST(ClockTextFailures, TextsThatDoNotReadShareOneKind) {
  auto kind_of = [](auto read) {
    try {
      read();
    } catch (const Failure& failure) {
      return failure.kind();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(kind_of([] { read_date_in_order("12-16-202x", M); }), kind_of([] { read_date_in_order("1x-16-2026", D); }));
  EXPECT_EQ(kind_of([] { read_time_of_day("25:00:00"); }), kind_of([] { read_time_of_day("1:00:000"); }));
  EXPECT_NE(kind_of([] { read_time_of_day("25:00:00"); }), kind_of([] { read_date_in_order("1x-16-2026", M); }));
}

}  // namespace
}  // namespace tarvel
