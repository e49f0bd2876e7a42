// What systemd hears from a Tarvel started as a Type=notify service, here
// the notify part alone in an event loop of the test's own: READY=1 with the
// status, the status again and again, the keep-alives while the loop turns
// and none while it is blocked, and nothing at all outside such a service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "program/service_notify.h"
#include "support/notify_listener.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = NotifyListener::Clock;

// Runs the event loop for `span`.
void turn_for(std::chrono::milliseconds span) {
  QTimer::singleShot(static_cast<int>(span.count()), [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
}

class ServiceNotifyTest : public ::testing::Test {
 protected:
  TempDir folder;
  NotifyListener systemd{folder.file("notify")};
  // A keep-alive every 50 ms.
  ScopedVariable watchdog{"WATCHDOG_USEC", "100000"};
  ScopedVariable watchdog_pid{"WATCHDOG_PID", nullptr};
  int status_asked = 0;
  std::function<std::string()> status = [this] {
    return "Com1 (/dev/ttyUSB0): status " + std::to_string(++status_asked);
  };
};

TEST_F(ServiceNotifyTest, TellsReadyWithTheStatusThenKeepsAliveOnlyWhileTheLoopTurns) {
  ServiceNotify notify(systemd.address().c_str(), status);
  EXPECT_TRUE(systemd.messages().empty()) << "told before the start-up ran";
  notify.ready();
  EXPECT_EQ(systemd.wait_for("READY=1", 2000ms), "READY=1\nSTATUS=Com1 (/dev/ttyUSB0): status 1");

  turn_for(400ms);
  const std::size_t while_turning = systemd.holding("WATCHDOG=1").size();
  EXPECT_GE(while_turning, 3u);
  EXPECT_FALSE(systemd.holding("WATCHDOG=1\nSTATUS=Com1 (/dev/ttyUSB0): status ").empty());

  // The loop hangs for a second: no keep-alive may come meanwhile, whatever
  // else of the program still runs.
  Clock::time_point blocked_from, blocked_until;
  QTimer::singleShot(0, [&] {
    blocked_from = Clock::now();
    std::this_thread::sleep_for(1000ms);
    blocked_until = Clock::now();
  });
  // The second of the block, then 400 ms of turning.
  turn_for(1400ms);
  // One keep-alive may have been under way as the block began.
  int during_block = 0;
  for (const auto& message : systemd.holding("WATCHDOG=1"))
    if (message.when > blocked_from + 20ms && message.when < blocked_until) ++during_block;
  EXPECT_EQ(during_block, 0) << "keep-alives came while the event loop was blocked";
  // And they come again once it turns.
  bool after = false;
  for (const auto& message : systemd.holding("WATCHDOG=1")) after = after || message.when > blocked_until;
  EXPECT_TRUE(after) << "no keep-alive after the loop turned again";

  notify.stopping();
  EXPECT_EQ(systemd.wait_for("STOPPING=1", 2000ms), "STOPPING=1");
}

// Watchdogs that are not this process's: the status alone is told.
struct NoWatchdog {
  const char* name;
  const char* usec;
  const char* pid;
};

void PrintTo(const NoWatchdog& c, std::ostream* os) { *os << c.name; }

class WithoutOurWatchdog : public ServiceNotifyTest, public ::testing::WithParamInterface<NoWatchdog> {};

TEST_P(WithoutOurWatchdog, OnlyTheStatusIsTold) {
  ScopedVariable usec("WATCHDOG_USEC", GetParam().usec);
  ScopedVariable pid("WATCHDOG_PID", GetParam().pid);
  ServiceNotify notify(systemd.address().c_str(), status);
  notify.ready();
  ASSERT_NE(systemd.wait_for("READY=1", 2000ms), "");
  turn_for(300ms);
  EXPECT_TRUE(systemd.holding("WATCHDOG=1").empty());
}

INSTANTIATE_TEST_SUITE_P(Watchdogs, WithoutOurWatchdog,
                         ::testing::Values(NoWatchdog{"none", nullptr, nullptr},
                                           NoWatchdog{"another_process", "100000", "1"},
                                           NoWatchdog{"not_a_number", "soon", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceNotifyTest, AnAbstractSocketIsReachedToo) {
  const std::string name = "@tarvel-test-notify-" + std::to_string(::getpid());
  NotifyListener abstract(name);
  ServiceNotify notify(name.c_str(), status);
  notify.ready();
  EXPECT_NE(abstract.wait_for("READY=1", 2000ms), "");
}

TEST_F(ServiceNotifyTest, OutsideSuchAServiceNothingIsSentAndNoStatusAsked) {
  for (const char* address : {static_cast<const char*>(nullptr), "", "relative/path", "@"}) {
    ServiceNotify notify(address, status);
    notify.ready();
    turn_for(120ms);
    notify.stopping();
  }
  EXPECT_EQ(status_asked, 0);
  EXPECT_TRUE(systemd.messages().empty());
}

}  // namespace
}  // namespace tarvel::testing
