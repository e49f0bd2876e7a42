/*
 * Checks the number readers. leading_number takes the longest numeric start of a text and gives 0
 * when there is none. strict_int16 must consume the whole text apart from surrounding blanks,
 * rounds halves to even, and refuses anything outside the 16-bit range. Both take only a point as
 * the decimal separator, so the same tables must pass when a decimal-comma locale is in force.
 * round_half_even and to_int16 must give the same result whatever floating-point rounding mode the
 * caller left.
 */
#include "core/number_reading.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace tarvel {
namespace {

struct LeadingCase {
  const char* legend;
  std::string text;
  double expected;
};

class LeadingNumber : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumber, ReadsTheLeadingNumericPart) {
  // The legend is streamed so that a failing row names itself.
  EXPECT_DOUBLE_EQ(leading_number(GetParam().text), GetParam().expected) << GetParam().legend;
}

// Reading stops at the first character that cannot extend the number: "3e" stops before the e with
// no digits, "4-1" at the second minus, and "3,5" at the comma even in a comma locale.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingNumber,
    ::testing::Values(LeadingCase{"empty", "", 0}, LeadingCase{"minus alone", "-", 0},
                      LeadingCase{"two minus signs", "--", 0}, LeadingCase{"trailing letters", "12ab", 12},
                      LeadingCase{"minus inside", "4-1", 4}, LeadingCase{"leading blank", " 400", 400},
                      LeadingCase{"negative", "-400", -400}, LeadingCase{"decimal", "2.5", 2.5},
                      LeadingCase{"exponent", "1e5", 1e5}, LeadingCase{"exponent without digits", "3e", 3},
                      LeadingCase{"point only", ".", 0}, LeadingCase{"leading point", ".5", 0.5},
                      LeadingCase{"letters only", "abc", 0}, LeadingCase{"leading zeros", "0007", 7},
                      LeadingCase{"plus sign", "+9", 9}, LeadingCase{"decimal with exponent", "1.5e3", 1500},
                      LeadingCase{"decimal comma is no part of it", "3,5", 3}));

struct StrictCase {
  const char* legend;
  std::string text;
  std::optional<std::int16_t> expected;
};

class StrictInt16 : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictInt16, ConvertsTheWholeTextOrFails) {
  EXPECT_EQ(strict_int16(GetParam().text), GetParam().expected) << GetParam().legend;
}

// Half-even rounding gives 12 for "12.5" and 4 for "3.5". "32767.5" rounds to 32768 and is
// refused, "1e400" is refused, and "3,5" fails as a whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictInt16,
    ::testing::Values(
        StrictCase{"plain", "24", 24}, StrictCase{"negative", "-1", -1}, StrictCase{"blanks around", "  5 ", 5},
        StrictCase{"leading blank", " 5", 5}, StrictCase{"trailing blank", "5 ", 5},
        StrictCase{"empty", "", std::nullopt}, StrictCase{"blanks only", "  ", std::nullopt},
        StrictCase{"letters", "abc", std::nullopt}, StrictCase{"trailing letters", "12ab", std::nullopt},
        StrictCase{"minus alone", "-", std::nullopt}, StrictCase{"half rounds to even, down", "2.5", 2},
        StrictCase{"half rounds to even, up", "3.5", 4}, StrictCase{"exponent", "1e2", 100},
        StrictCase{"top of the range", "32767", 32767}, StrictCase{"bottom of the range", "-32768", -32768},
        StrictCase{"past the top", "32768", std::nullopt}, StrictCase{"rounds past the top", "32767.5", std::nullopt},
        StrictCase{"past the bottom", "-32769", std::nullopt}, StrictCase{"huge exponent", "1e400", std::nullopt},
        StrictCase{"a stored period", "12.5", 12}, StrictCase{"decimal with exponent", "1.5e3", 1500},
        StrictCase{"decimal comma", "3,5", std::nullopt}));

// The run with a decimal-comma locale's numbers in force is that indeed.
TEST(NumberLocale, TheRunsLocaleIsInForce) {
  // Set only for the locale run started by the tests' main; otherwise the test is skipped.
  const char* name = std::getenv("TARVEL_NUMERIC_LOCALE");
  if (name == nullptr) GTEST_SKIP() << "this run reads numbers in the C locale";
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  // strtod reads "3,5" as 3.5 here, while the readers above give 3 and no value, so they do not
  // follow the locale.
  EXPECT_DOUBLE_EQ(std::strtod("3,5", nullptr), 3.5) << "the C library reads the locale's own numbers here";
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(round_half_even(0.5), 0);
  EXPECT_EQ(round_half_even(1.5), 2);
  EXPECT_EQ(round_half_even(2.5), 2);
  EXPECT_EQ(round_half_even(-2.5), -2);
  // At 38.5 the even neighbour is below, and at 115.5 it is above.
  EXPECT_EQ(round_half_even(38.5), 38);
  EXPECT_EQ(round_half_even(115.5), 116);
  EXPECT_EQ(round_half_even(2.6), 3);
}

// The rounding mode is the caller's; the result does not depend on it.
TEST(RoundHalfEven, WhateverRoundingModeTheCallerLeft) {
  // The caller's mode is saved and put back in each round before any expectation runs, so later
  // tests keep it whatever fails.
  const int before = std::fegetround();
  for (const int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    // -0.7 is no half and goes to the nearest, -1; 32767.5 goes to its even neighbour, 32768.
    const double halves[] = {round_half_even(0.5), round_half_even(-1.5), round_half_even(-0.7),
                             round_half_even(32767.5)};
    const auto int16 = to_int16(-2.5);
    // Read before restoring, to show that the calls left the mode as they found it.
    const int after = std::fegetround();
    std::fesetround(before);
    EXPECT_EQ(halves[0], 0) << "mode " << mode;
    EXPECT_EQ(halves[1], -2) << "mode " << mode;
    EXPECT_EQ(halves[2], -1) << "mode " << mode;
    EXPECT_EQ(halves[3], 32768) << "mode " << mode;
    EXPECT_EQ(int16, std::optional<std::int16_t>(-2)) << "mode " << mode;
    EXPECT_EQ(after, mode);
  }
}

}  // namespace
}  // namespace tarvel
