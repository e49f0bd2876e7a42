// The Linux system clock. Tests never set this machine's clock: the clock's
// calls are a recording stand-in for clock_gettime and clock_settime, except
// in the last suite, which makes the real call and runs only when asked to,
// in a process without CAP_SYS_TIME (see
// tests/scripts/clock_namespace.cmake), where the system refuses it.
#include "os/linux_system_clock.h"

#include <gtest/gtest.h>
#include <sys/timex.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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
  timespec now = utc("2026-12-11 10:00:02.5");
  Nanoseconds monotonic = 1000 * kNanosecondsPerSecond;
  std::vector<std::string> set_to;
  int refusal = 0;
  int state = TIME_ERROR;

  ClockCalls calls() {
    return ClockCalls{[this] { return to_nanoseconds(now); }, [this] { return monotonic; },
                      [this](Nanoseconds target) {
                        set_to.push_back(utc_text(to_timespec(target)));
                        return refusal;
                      },
                      [this] { return state; }};
  }
};

std::string failure_of(SystemClock& clock) {
  try {
    clock.set(0);
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "(no failure)";
}

TEST(LinuxSystemClock, ReadsAndSetsThroughItsCalls) {
  StandIn stand_in;
  LinuxSystemClock clock(stand_in.calls());
  EXPECT_EQ(clock.now(), to_nanoseconds(stand_in.now));
  EXPECT_EQ(clock.monotonic_now(), stand_in.monotonic);
  clock.set(to_nanoseconds(utc("2026-12-16 23:59:59.25")));
  EXPECT_EQ(stand_in.set_to, std::vector<std::string>{"2026-12-16 23:59:59.250000000Z"});
}

TEST(LinuxSystemClock, RefusalSaysWhatTheUserCanDoAndReadsTheSameEachTime) {
  StandIn stand_in;
  stand_in.refusal = EPERM;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_NE(text.find("not allowed"), std::string::npos) << text;
  // The safe way, with the program it is about.
  EXPECT_NE(text.find("tarvel-clock"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Letting Tarvel set the clock\""), std::string::npos) << text;
  EXPECT_NE(text.find(std::filesystem::read_symlink("/proc/self/exe").string()), std::string::npos) << text;
  EXPECT_NE(text.find("user who may set the clock"), std::string::npos) << text;
  // Told once however often it repeats: the next refusal reads the same.
  EXPECT_EQ(failure_of(clock), text);
}

TEST(LinuxSystemClock, OtherFailuresNameTheSystemsReason) {
  StandIn stand_in;
  stand_in.refusal = EINVAL;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_NE(text.find(std::strerror(EINVAL)), std::string::npos) << text;
}

// adjtimex() asked nothing says whether a time service keeps the clock
// synchronised: anything but TIME_ERROR (and a failure, -1) means one does.
TEST(LinuxSystemClock, SaysATimeServiceSteersItUnlessTheKernelSaysUnsynchronised) {
  StandIn stand_in;
  LinuxSystemClock clock(stand_in.calls());
  const std::pair<int, bool> answers[] = {{TIME_OK, true},   {TIME_INS, true},    {TIME_DEL, true}, {TIME_OOP, true},
                                          {TIME_WAIT, true}, {TIME_ERROR, false}, {-1, false}};
  for (const auto& [state, synchronised] : answers) {
    stand_in.state = state;
    EXPECT_EQ(clock.synchronised_by_time_service(), synchronised) << "adjtimex() answers " << state;
  }
  EXPECT_TRUE(stand_in.set_to.empty());
}

// Asking the kernel changes nothing and needs no right: the real call
// answers one of its states.
TEST(LinuxSystemClock, TheRealQuestionAnswersAState) {
  const int state = real_clock_calls().state();
  EXPECT_GE(state, TIME_OK) << std::strerror(errno);
  EXPECT_LE(state, TIME_ERROR);
}

// ---- The real clock_settime, only without CAP_SYS_TIME --------------------

bool holds_cap_sys_time() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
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

TEST_F(LinuxSystemClockWithoutCapability, DISABLED_EveryOperationIsRefusedWithAdvice) {
  LinuxSystemClock clock;
  try {
    clock.set(clock.now());
    FAIL() << "the clock was set";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.description().find("not allowed"), std::string::npos) << failure.description();
    EXPECT_NE(failure.description().find("tarvel-clock"), std::string::npos) << failure.description();
  }
}

}  // namespace
}  // namespace tarvel
