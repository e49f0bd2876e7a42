// The simulator's command line: the offset of the simulated clock is taken
// exactly, to the nanosecond. (Refusals are tested on the program itself.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "clocksim/options.h"

namespace tarvel::clocksim {
namespace {

struct OffsetCase {
  const char* text;
  Nanos offset;
  friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class OffsetOption : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetOption, IsTakenToTheNanosecond) {
  const Options options = parse_options({"--offset-ms", GetParam().text, "--mark", "end"});
  EXPECT_EQ(options.offset, GetParam().offset);
  EXPECT_TRUE(options.offset_given);
  EXPECT_EQ(options.mark, Mark::end);
}

INSTANTIATE_TEST_SUITE_P(Texts, OffsetOption,
                         ::testing::Values(OffsetCase{"5", 5'000'000}, OffsetCase{"-12.5", -12'500'000},
                                           OffsetCase{"+0.000001", 1}, OffsetCase{"-0.1", -100'000}, OffsetCase{"0", 0},
                                           OffsetCase{"86400000", 86'400'000'000'000},
                                           OffsetCase{"-86400000.000000", -86'400'000'000'000}));

}  // namespace
}  // namespace tarvel::clocksim
