// The Linux system clock. Tests never set this machine's clock: the tests
// here give the clock a recording stand-in for clock_settime, except the
// last suite, which makes the real call and runs only when asked to, in a
// process without CAP_SYS_TIME (see tests/scripts/clock_namespace.cmake),
// where the system refuses it.
#include "platform/linux_system_clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/local_zone.h"

namespace tarvel {
namespace {

using testing::LocalZone;
using testing::utc;
using testing::utc_text;

// clock_gettime answers a fixed time; clock_settime is written down and
// answers `refusal`.
struct StandIn {
  // Half a second past midnight UTC; the fraction shows which operations keep the sub-second part.
  timespec now = utc("2026-12-17 00:00:00.5");
  // Each clock_settime target as UTC text, in call order; empty means the clock was never set.
  std::vector<std::string> set_to;
  // Handed back by every clock_settime call: 0 lets it succeed, an errno value such as EPERM or
  // EINVAL makes it fail.
  int refusal = 0;

  // Both calls capture this, so the StandIn must outlive the clock built from them.
  ClockCalls calls() {
    return ClockCalls{[this] { return now; },
                      [this](const timespec& target) {
                        set_to.push_back(utc_text(target));
                        return refusal;
                      }};
  }
};

using Operation = std::function<void(SystemClock&)>;

struct OperationCase {
  const char* name;
  DayMonthOrder order;
  Operation run;
  const char* sets;  // the instant set, UTC; nullptr when the texts must be refused
};

// Lets gtest print a case by its name rather than by its bytes, since the std::function member has
// no printable form.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class ClockOperation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ClockOperation, SetsTheInstantInOneCallOrRefusesTheText) {
  // With the local zone set to UTC, the texts handed to the clock and the UTC instants in the
  // cases read alike.
  LocalZone zone(testing::kUtc);
  StandIn stand_in;
  LinuxSystemClock clock(GetParam().order, stand_in.calls());
  if (GetParam().sets == nullptr) {
    EXPECT_THROW(GetParam().run(clock), Failure);
    EXPECT_TRUE(stand_in.set_to.empty());
  } else {
    GetParam().run(clock);
    EXPECT_EQ(stand_in.set_to, std::vector<std::string>{GetParam().sets});
  }
}

constexpr auto M = DayMonthOrder::month_first;
constexpr auto D = DayMonthOrder::day_first;

// Setting only the time drops the fraction and, from half a second past midnight, lands 1.5 s
// earlier on the previous day; setting only the date keeps the time of day with its half second. A
// month of 16 in either order, a one-digit hour, 24:00:00 and a blank day and month are refused
// before any call.
INSTANTIATE_TEST_SUITE_P(
    Operations, ClockOperation,
    ::testing::Values(
        OperationCase{"time", M, [](SystemClock& c) { c.set_time_of_day("23:59:59"); }, "2026-12-16 23:59:59Z"},
        OperationCase{"date", M, [](SystemClock& c) { c.set_date("12-18-2026"); },
                      "2026-12-18 00:00:00.500000000Z"},
        OperationCase{"date_day_first", D, [](SystemClock& c) { c.set_date("18-12-2026"); },
                      "2026-12-18 00:00:00.500000000Z"},
        OperationCase{"both", M, [](SystemClock& c) { c.set_date_and_time("12-16-2026", "23:59:59"); },
                      "2026-12-16 23:59:59Z"},
        OperationCase{"both_day_first", D, [](SystemClock& c) { c.set_date_and_time("16-12-2026", "23:59:59"); },
                      "2026-12-16 23:59:59Z"},
        OperationCase{"bad_time", M, [](SystemClock& c) { c.set_time_of_day("24:00:00"); }, nullptr},
        OperationCase{"bad_date", M, [](SystemClock& c) { c.set_date("16-12-2026"); }, nullptr},
        OperationCase{"both_bad_time", M, [](SystemClock& c) { c.set_date_and_time("12-16-2026", "1:00:00"); },
                      nullptr},
        OperationCase{"both_bad_date", D, [](SystemClock& c) { c.set_date_and_time("12-16-2026", "10:00:00"); },
                      nullptr},
        OperationCase{"blank_date", M, [](SystemClock& c) { c.set_date("      2026"); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns the failure's text, or a marker no real text matches when the operation succeeds; other
// exceptions pass through.
std::string failure_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "(no failure)";
}

TEST(LinuxSystemClock, RefusalSaysWhatTheUserCanDoAndReadsTheSameEachTime) {
  LocalZone zone(testing::kUtc);
  StandIn stand_in;
  stand_in.refusal = EPERM;
  LinuxSystemClock clock(M, stand_in.calls());
  const std::string text = failure_of([&] { clock.set_date_and_time("12-16-2026", "23:59:59"); });
  EXPECT_NE(text.find("not allowed"), std::string::npos) << text;
  // The safe way, with the program it is about.
  EXPECT_NE(text.find("tarvel-clock"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Letting Tarvel set the clock\""), std::string::npos) << text;
  // The advice names the running program by the path /proc/self/exe resolves to.
  EXPECT_NE(text.find(std::filesystem::read_symlink("/proc/self/exe").string()), std::string::npos) << text;
  EXPECT_NE(text.find("user who may set the clock"), std::string::npos) << text;
  // Told once however often it repeats: the next refusal reads the same.
  stand_in.now = utc("2026-12-17 00:00:10.5");
  // Ten seconds on and with another operation the text is the same, so it carries no time or
  // operation of its own.
  EXPECT_EQ(failure_of([&] { clock.set_time_of_day("00:00:09"); }), text);
  EXPECT_EQ(failure_of([&] { clock.set_date("12-18-2026"); }), text);
}

TEST(LinuxSystemClock, OtherFailuresNameTheSystemsReason) {
  LocalZone zone(testing::kUtc);
  StandIn stand_in;
  stand_in.refusal = EINVAL;
  LinuxSystemClock clock(M, stand_in.calls());
  const std::string text = failure_of([&] { clock.set_time_of_day("12:00:00"); });
  // For a refusal other than EPERM the text carries the system's own wording, strerror(EINVAL).
  EXPECT_NE(text.find(std::strerror(EINVAL)), std::string::npos) << text;
}

// ---- The real clock_settime, only without CAP_SYS_TIME --------------------

bool holds_cap_sys_time() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      // CapEff is a hex mask after the colon, and stoull skips the blank before it. A mask of
      // 2000000 hex is 1 << 25, so bit 25, CAP_SYS_TIME, is set and the answer is true.
      const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
      constexpr int kCapSysTime = 25;
      return (effective >> kCapSysTime) & 1ULL;
    }
  }
  return true;  // unknown: assume the worst
}

class LinuxSystemClockWithoutCapability : public ::testing::Test {
 protected:
  void SetUp() override {
    // This process could change the machine's clock: refuse to go on.
    ASSERT_FALSE(holds_cap_sys_time()) << "CAP_SYS_TIME is held; run this test only through "
                                          "scripts/without_sys_time.sh";
  }
};

// gtest runs a DISABLED_ test only when disabled tests are asked for; the default-built clock
// makes the real calls with the system's day and month order.
TEST_F(LinuxSystemClockWithoutCapability, DISABLED_EveryOperationIsRefusedWithAdvice) {
  LinuxSystemClock clock;
  // The date text follows the clock's own order, so it is not refused as a badly formed date.
  const std::string date = clock.order() == DayMonthOrder::month_first ? "12-16-2026" : "16-12-2026";
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"time", [](SystemClock& c) { c.set_time_of_day("12:00:00"); }},
      {"date", [&](SystemClock& c) { c.set_date(date); }},
      {"both", [&](SystemClock& c) { c.set_date_and_time(date, "12:00:00"); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    try {
      operation(clock);
      // Reached only when an operation returns without a Failure, that is when the clock was set.
      FAIL() << "the clock was set";
    } catch (const Failure& failure) {
      EXPECT_NE(failure.description().find("not allowed"), std::string::npos) << failure.description();
      EXPECT_NE(failure.description().find("tarvel-clock"), std::string::npos) << failure.description();
    }
  }
}

}  // namespace
}  // namespace tarvel
