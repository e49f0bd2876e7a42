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
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "os/error_text.h"
#include "support/failure_matchers.h"
#include "support/local_zone.h"
#include "support/test_names.h"

namespace tarvel {
namespace {

using testing::LocalZone;
using testing::utc;
using testing::utc_text;

// clock_gettime answers a fixed time; clock_settime is written down and
// answers `refusal`; the process stands towards the right as `right` says.
struct StandIn {
  timespec now = utc("2026-12-11 10:00:02.5");
  Nanoseconds monotonic = 1000 * kNanosecondsPerSecond;
  std::vector<std::string> set_to;
  int refusal = 0;
  ClockRight right;
  int state = TIME_ERROR;

  ClockCalls calls() {
    return ClockCalls{[this] { return to_nanoseconds(now); }, [this] { return monotonic; },
                      [this](Nanoseconds target) {
                        set_to.push_back(utc_text(to_timespec(target)));
                        return refusal;
                      },
                      [this] { return right; }, [this] { return state; }};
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

// The advice fits where Tarvel runs: the installed program gets the safe way
// to the right (a group of trusted users) and where the man page tells it;
// a build of the user's own is never to be given the right; a program
// started so that it cannot gain the right (the demonstration, the tests,
// the service) gets no advice about the program file.
struct RefusalCase {
  const char* legend;
  ClockRight right;
  std::vector<std::string> says;
  std::vector<std::string> never;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.legend; }

class ClockRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ClockRefusal, AdvisesWhatWorksWhereTarvelRunsAndReadsTheSameEachTime) {
  const RefusalCase& c = GetParam();
  StandIn stand_in;
  stand_in.refusal = EPERM;
  stand_in.right = c.right;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_TRUE(text.starts_with("Tarvel is not allowed to set the system clock")) << text;
  for (const std::string& piece : c.says) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  for (const std::string& piece : c.never) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
  // Told once however often it repeats: the next refusal reads the same.
  EXPECT_EQ(failure_of(clock), text);
}

const std::string kThisProgram = std::filesystem::read_symlink("/proc/self/exe").string();

INSTANTIATE_TEST_SUITE_P(
    LinuxSystemClock, ClockRefusal,
    ::testing::Values(RefusalCase{"installed",
                                  {.fenced = false, .service = false, .installed = true},
                                  {"tarvel-clock", kThisProgram, "see SETTING THE CLOCK in man tarvel",
                                   "user who may set the clock"},
                                  {"README", "cannot be given"}},
                      RefusalCase{"a build of the users own",
                                  {.fenced = false, .service = false, .installed = false},
                                  {kThisProgram + " is not an installed program, and must never be given that right",
                                   "\"Installing\" in its README", "SETTING THE CLOCK in man tarvel"},
                                  {"tarvel-clock"}},
                      RefusalCase{"the demonstration and the tests",
                                  {.fenced = true, .service = false, .installed = false},
                                  {"cannot be given the right", "no new privileges", "scripts/run.sh"},
                                  {"setcap", "tarvel-clock", kThisProgram, "README"}},
                      RefusalCase{"the service",
                                  {.fenced = true, .service = true, .installed = true},
                                  {"its service runs without the right", "SETTING THE CLOCK in man tarvel",
                                   "TIME SERVICE in man tarvel"},
                                  {"tarvel-clock", "README", "scripts/"}}),
    testing::NameFromLegend());

TEST(LinuxSystemClock, OtherFailuresNameTheSystemsReason) {
  StandIn stand_in;
  stand_in.refusal = EINVAL;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_NE(text.find(error_text(EINVAL)), std::string::npos) << text;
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
  EXPECT_GE(state, TIME_OK) << error_text(errno);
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

// Run as the demonstration runs Tarvel: the advice is not about the program
// file, which nothing started that way could use.
TEST_F(LinuxSystemClockWithoutCapability, DISABLED_EveryOperationIsRefusedWithAdvice) {
  EXPECT_TRUE(clock_right_of_this_process().fenced);
  LinuxSystemClock clock;
  EXPECT_THAT(
      [&] { clock.set(clock.now()); },
      testing::ThrowsFailure(::testing::AllOf(
          ::testing::HasSubstr("not allowed"), ::testing::HasSubstr("cannot be given the right"),
          ::testing::Not(::testing::HasSubstr("setcap")), ::testing::Not(::testing::HasSubstr("tarvel-clock")))));
}

}  // namespace
}  // namespace tarvel
