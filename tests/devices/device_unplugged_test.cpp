// A serial device that goes away while the panel listens to it, as a USB
// adapter that is pulled out: the receive recovery runs, the user is told
// once, nothing spins, and the port comes back by itself with the device.
// Com5 points at a link that the test re-points at a new pseudo-terminal, as
// udev re-creates the device name of a re-plugged adapter.
#include <gtest/gtest.h>

#include <filesystem>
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

class DeviceUnplugged : public ::testing::Test {
 protected:
  DeviceUnplugged() {
    std::filesystem::create_symlink(plugged->slave_path(), link);
    f.port.set_retry_interval(50ms);
    f.select_port(5);
  }

  // The device goes and its name with it, as udev removes it. (The name of
  // the pseudo-terminal itself may soon belong to another one.)
  void unplug() {
    plugged->close_master();
    std::filesystem::remove(link);
  }
  void plug_in_new_device() {
    plugged = std::make_unique<PtyPair>();
    std::filesystem::create_symlink(plugged->slave_path(), link);
  }

  testing::TempConfig dir;
  const std::string link = dir.dir() + "/ttyUSB0";
  std::unique_ptr<PtyPair> plugged = std::make_unique<PtyPair>();
  LinkFixture f{{{5, link}}};
};

TEST_F(DeviceUnplugged, ThePortClosesTheUserIsToldOnceAndNothingSpins) {
  ASSERT_TRUE(f.port.is_open());
  plugged->write("12-16-26  abcd10:00:00\r");
  ASSERT_TRUE(f.pump_events(23));

  unplug();
  ASSERT_TRUE(pump_until([&] { return !f.notifier.notices.empty(); }));
  EXPECT_FALSE(f.port.is_open());
  EXPECT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_EQ(f.notifier.notices[0].rfind("Com5 (" + link + "): no such device", 0), 0u) << f.notifier.notices[0];
  EXPECT_TRUE(f.alerts.events.empty());
  EXPECT_EQ(f.panel.state.PortError, 0);
  // What was received stays.
  EXPECT_EQ(f.panel.state.TimeString, "10:00:00");

  const std::size_t events_before = f.events;
  const double cpu_before = testing::process_cpu_seconds();
  pump_for(1s);
  EXPECT_LT(testing::process_cpu_seconds() - cpu_before, 0.1)
      << "the event loop kept working while the device was away";
  EXPECT_EQ(f.events, events_before);
  EXPECT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_FALSE(f.port.is_open());
}

TEST_F(DeviceUnplugged, ThePortOpensAgainWhenTheDeviceIsBackAndALaterLossIsToldAgain) {
  unplug();
  ASSERT_TRUE(pump_until([&] { return !f.notifier.notices.empty(); }));

  plug_in_new_device();
  ASSERT_TRUE(pump_until([&] { return f.reopened == 1; }));
  EXPECT_TRUE(f.port.is_open());
  ASSERT_EQ(f.notifier.notices.size(), 2u);
  EXPECT_EQ(f.notifier.notices[1], "Com5 (" + link + ") works again; Tarvel receives the time.");
  EXPECT_EQ(f.notifier.recoveries, std::vector<std::string>{f.notifier.notices[1]});  // as information

  plugged->write("12-16-26  abcd10:00:01\r");
  ASSERT_TRUE(f.pump_events(23));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:01");

  // Told again, a minute after the first telling at the soonest.
  f.clock.monotonic = testing::read_clock(CLOCK_MONOTONIC) + 61 * kNanosecondsPerSecond;
  unplug();
  ASSERT_TRUE(pump_until([&] { return f.notifier.notices.size() == 3; }));
  EXPECT_FALSE(f.port.is_open());
  EXPECT_TRUE(f.alerts.events.empty());
}

// Swapped before the program noticed: the receive recovery's reopen finds
// the new device at once, and nothing is said.
TEST_F(DeviceUnplugged, ADeviceReplacedAtOnceIsReopenedWithoutAWord) {
  unplug();
  plug_in_new_device();
  const std::size_t events_before = f.events;
  ASSERT_TRUE(pump_until([&] { return f.events > events_before; }));
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(f.notifier.notices.empty());
  EXPECT_TRUE(f.alerts.events.empty());
  EXPECT_EQ(f.reopened, 0u);

  plugged->write("12-16-26  abcd10:00:02\r");
  ASSERT_TRUE(f.pump_events(23));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:02");
}

TEST_F(DeviceUnplugged, PickingAnotherPortStopsWaitingForTheLostOne) {
  PtyPair com1;
  f.config.write_file("[Ports]\nCom5=" + link + "\nCom1=" + com1.slave_path() + "\n");
  unplug();
  ASSERT_TRUE(pump_until([&] { return !f.notifier.notices.empty(); }));
  f.select_port(1);
  EXPECT_TRUE(f.port.is_open());
  plug_in_new_device();
  pump_for(200ms);
  EXPECT_EQ(f.reopened, 0u);
  EXPECT_EQ(f.port.port_number(), 1);
  EXPECT_FALSE(plugged->slave_in_use());
}

}  // namespace
}  // namespace tarvel
