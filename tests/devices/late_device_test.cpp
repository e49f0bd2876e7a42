// A chosen port whose device is not there yet (a USB adapter plugged in
// after the start, or enumerated late): the selection fails as before, and
// the port opens by itself as soon as the device appears. Com5 points at a
// link that the test makes later to a pseudo-terminal, as udev makes the
// device name of an adapter that is plugged in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/link_fixture.h"
#include "support/pty_pair.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::LinkFixture;
using testing::PtyPair;
using testing::pump_for;
using testing::pump_until;

class LateDevice : public ::testing::Test {
 protected:
  std::string com5() const { return "Com5 (" + link + ")"; }
  // The device appears: its name leads to a new pseudo-terminal.
  void plug_in() {
    device = std::make_unique<PtyPair>();
    std::filesystem::create_symlink(device->slave_path(), link);
  }

  testing::TempConfig dir;
  const std::string link = dir.dir() + "/ttyUSB0";
  PtyPair com1;
  std::unique_ptr<PtyPair> device;
  LinkFixture f{{{5, link}, {1, com1.slave_path()}}};
};

TEST_F(LateDevice, TheChosenPortOpensWithinASecondOfItsDeviceAppearingAndIsToldOnceEach) {
  f.select_port(5);
  // The selection itself is as it was: one box, PortError, nothing saved.
  EXPECT_EQ(f.alerts.events, (std::vector<std::string>{"beep", "box: " + com5() + ": no such device"}));
  EXPECT_EQ(f.panel.state.PortError, 1);
  EXPECT_FALSE(f.port.is_open());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "<unset>");
  EXPECT_EQ(f.notifier.notices, std::vector<std::string>{"Tarvel waits for the device of " + com5() +
                                                         " and opens the port as soon as it appears."});

  // Nothing more is said while it waits, and nothing spins.
  const double cpu_before = testing::process_cpu_seconds();
  pump_for(1s);
  EXPECT_LT(testing::process_cpu_seconds() - cpu_before, 0.1);
  EXPECT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_EQ(f.alerts.events.size(), 2u);

  plug_in();
  const auto appeared = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump_until([&] { return f.port.is_open(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - appeared, 1s);
  ASSERT_EQ(f.notifier.notices.size(), 2u);
  EXPECT_EQ(f.notifier.notices[1], com5() + ": the device appeared and the port is open; Tarvel receives the time.");
  EXPECT_EQ(f.alerts.events.size(), 2u);
  EXPECT_EQ(f.saved(Setting::Qorcomm), "5");
  EXPECT_TRUE(f.panel.timing.link_problem.empty());

  device->write("12-16-26  abcd10:00:01\r");
  ASSERT_TRUE(f.pump_events(23));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:01");

  // Lost later, it is told as any lost device is, and comes back as one.
  device->close_master();
  std::filesystem::remove(link);
  ASSERT_TRUE(pump_until([&] { return f.notifier.notices.size() == 3; }));
  EXPECT_EQ(f.notifier.notices[2].rfind(com5() + ": no such device", 0), 0u) << f.notifier.notices[2];
  plug_in();
  ASSERT_TRUE(pump_until([&] { return f.notifier.notices.size() == 4; }));
  EXPECT_EQ(f.notifier.notices[3], com5() + " works again; Tarvel receives the time.");
}

TEST_F(LateDevice, AnotherChoiceEndsTheWaitAndAPortThatIsThereButFailsIsNotWaitedFor) {
  f.select_port(5);
  f.select_port(1);
  ASSERT_TRUE(f.port.is_open());
  plug_in();
  pump_for(1200ms);
  EXPECT_EQ(f.port.port_number(), 1);
  EXPECT_FALSE(device->slave_in_use());
  EXPECT_EQ(f.notifier.notices.size(), 1u) << "only the wait was told";
  EXPECT_EQ(f.saved(Setting::Qorcomm), "1");

  // A device that is there but no serial device: its failure is all.
  std::filesystem::remove(link);
  std::ofstream(link) << "x";
  f.select_port(5);
  EXPECT_EQ(f.panel.state.PortError, 1);
  EXPECT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_FALSE(f.port.is_waiting_for_device());
}

}  // namespace
}  // namespace tarvel
