// A device given to a ComN through the settings store: written to [Ports]
// by its lasting name, read back by this run and the next, and opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "devices/ini_file_store.h"
#include "devices/qt_serial_port.h"
#include "file_contents.h"
#include "support/link_fixture.h"
#include "support/pty_pair.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PortMapping, TheLastingNameIsStoredReadBackAndOpened) {
  testing::TempConfig config;
  testing::TempDir root;
  testing::PtyPair adapter;
  fs::create_directories(root.file("serial/by-id"));
  const std::string lasting = root.file("serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
  fs::create_symlink(adapter.slave_path(), lasting);
  // The user's own lines stay as they are.
  config.write_file("; my clock\n[Startup]\nQorcomm=1\n\n[Ports]\nCom1=/dev/ttyUSB7\n");

  IniFileStore store(config.settings_path());
  store.map_port(3, lasting);
  EXPECT_EQ(store.device_for_port(3), lasting);
  EXPECT_EQ(config.read_file(),
            "; my clock\n[Startup]\nQorcomm=1\n\n[Ports]\nCom1=/dev/ttyUSB7\nCom3=" + lasting + "\n");
  // Mapped again, the line changes in place.
  store.map_port(1, adapter.slave_path());
  EXPECT_NE(config.read_file().find("\nCom1=" + adapter.slave_path() + "\nCom3="), std::string::npos)
      << config.read_file();

  IniFileStore next_run(config.settings_path());
  EXPECT_EQ(next_run.device_for_port(3), lasting);
  EXPECT_EQ(next_run.device_for_port(4), "/dev/ttyS3");

  QtSerialPort port([&next_run](int number) { return next_run.device_for_port(number); });
  std::string received;
  port.on_comm = [&] { received += port.input(); };
  port.set_port_number(3);
  port.open();
  EXPECT_EQ(port.describe(), "Com3 (" + lasting + ")");
  EXPECT_TRUE(adapter.slave_in_use());
  adapter.write("12-16-26  abcd10:00:00\r");
  EXPECT_TRUE(testing::pump_until([&] { return received.size() == 23; }, 5s)) << received;
  EXPECT_EQ(received, "12-16-26  abcd10:00:00\r");
  port.close();
}

}  // namespace
}  // namespace tarvel
