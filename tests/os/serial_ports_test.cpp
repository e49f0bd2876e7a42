// The serial devices as a user choosing one sees them, against real
// pseudo-terminals standing for the adapters and a device root of the
// test's own, whose serial/by-id folder holds the lasting names.
#include "os/serial_ports.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "os/port_lock.h"
#include "support/lock_holder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/unprivileged_child.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;

// A device root with serial/by-id/, and the [Ports] mapping as a table.
class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(by_id()); }

  std::string by_id() const { return root.file("serial/by-id"); }
  // A lasting name for the device.
  std::string name(const std::string& link, const std::string& device) const {
    fs::create_symlink(device, by_id() + "/" + link);
    return by_id() + "/" + link;
  }
  std::vector<ListedPort> listed(const std::vector<SerialDeviceFacts>& found = {}) const {
    return list_serial_ports(found, root.path(), [this](int number) {
      const auto mapped = ports.find(number);
      return mapped != ports.end() ? mapped->second : "/dev/ttyS" + std::to_string(number - 1);
    });
  }
  const ListedPort* find(const std::vector<ListedPort>& listing, const std::string& device) const {
    for (const ListedPort& port : listing)
      if (port.device == device) return &port;
    return nullptr;
  }

  testing::TempDir root;
  std::map<int, std::string> ports;
  PtyPair adapter;
  PtyPair other;
};

TEST_F(SerialPorts, EachDeviceOnceWithItsLastingNameFactsAndPorts) {
  const std::string lasting = name("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", adapter.slave_path());
  // A second name of the same device, later in order, and one whose device is gone.
  name("usb-FTDI_FT232R_USB_UART_A12345-if00-port0-zz", adapter.slave_path());
  name("usb-Gone_Adapter_B777-if00-port0", root.file("no-such-device"));
  ports[3] = lasting;
  ports[5] = other.slave_path();
  ports[7] = root.file("nothing-here");

  const auto listing = listed({{adapter.slave_path(), "FT232R USB UART", "FTDI", "A12345"}});
  ASSERT_EQ(listing.size(), 2u);
  const ListedPort* usb = find(listing, adapter.slave_path());
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(usb->lasting_name, lasting);
  EXPECT_EQ(usb->name_to_store(), lasting);
  EXPECT_EQ(usb->description, "FT232R USB UART");
  EXPECT_EQ(usb->manufacturer, "FTDI");
  EXPECT_EQ(usb->serial_number, "A12345");
  EXPECT_EQ(usb->com_numbers, std::vector<int>{3});
  EXPECT_EQ(usb->access_problem, "");
  EXPECT_EQ(usb->lock, "");

  const ListedPort* pty = find(listing, other.slave_path());
  ASSERT_NE(pty, nullptr);
  EXPECT_EQ(pty->lasting_name, "");
  EXPECT_EQ(pty->name_to_store(), other.slave_path());
  EXPECT_EQ(pty->com_numbers, std::vector<int>{5});
}

// Two ComN on one device, one by its lasting name, one by the device itself.
TEST_F(SerialPorts, EveryComNOfADeviceIsNamedWhateverNameMapsIt) {
  ports[2] = name("usb-Prolific_PL2303-if00-port0", adapter.slave_path());
  ports[9] = adapter.slave_path();
  const auto listing = listed();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].com_numbers, (std::vector<int>{2, 9}));
  EXPECT_EQ(com_names(listing[0].com_numbers), "Com2, Com9");
  EXPECT_EQ(com_names({}), "none");
}

// ComN unmapped stands for /dev/ttyS<N-1>, which many PCs have without a
// port behind it: it is listed only when the system found that device.
TEST_F(SerialPorts, TheDefaultDeviceOfAnUnmappedComNIsListedOnlyWhenFound) {
  EXPECT_TRUE(listed().empty());
  if (!fs::exists("/dev/ttyS0")) GTEST_SKIP() << "this machine has no /dev/ttyS0";
  const auto listing = listed({{"/dev/ttyS0", "", "", ""}});
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].com_numbers, std::vector<int>{1});
}

TEST_F(SerialPorts, ALockFileNamesWhoHoldsTheDevice) {
  const std::string lock = port_lock_file(adapter.slave_path());
  ASSERT_FALSE(lock.empty());
  std::ofstream(lock) << std::string(10 - std::to_string(::getpid()).size(), ' ') << ::getpid() << "\n";
  ports[1] = adapter.slave_path();
  const auto listing = listed();
  fs::remove(lock);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].lock, "held by " + testing::first_line_of("/proc/self/comm") + " (pid " +
                                 std::to_string(::getpid()) + ", user " + testing::user_name_of(::geteuid()) +
                                 "): " + lock);
}

TEST_F(SerialPorts, AUserOutsideTheDevicesGroupIsToldWhyAndTheFix) {
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "this machine has no group dialout";
  // As a serial device is on Debian: root's, the group dialout may use it.
  ASSERT_EQ(::chown(adapter.slave_path().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(::chmod(adapter.slave_path().c_str(), 0660), 0);
  const std::string device = adapter.slave_path();
  const auto outcome = testing::run_as_nobody([&] { return why_device_cannot_be_opened(device); });
  if (!outcome.ran) GTEST_SKIP() << outcome.why_not_run;
  EXPECT_EQ(outcome.output,
            "permission denied: only the group dialout may use it. Fix: sudo adduser nobody dialout, then log out "
            "and in again");
  // Only its owner: no group to join.
  ASSERT_EQ(::chmod(adapter.slave_path().c_str(), 0600), 0);
  const auto owner_only = testing::run_as_nobody([&] { return why_device_cannot_be_opened(device); });
  EXPECT_EQ(owner_only.output,
            "permission denied: only root may open it (its group may not); ask the administrator to let the group "
            "dialout use it");
  EXPECT_EQ(why_device_cannot_be_opened(device), "") << "root may open it";
}

TEST_F(SerialPorts, TheListingTextShowsEachDeviceAndHowToMapOne) {
  ports[4] = name("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", adapter.slave_path());
  const std::string text = listing_text(listed({{adapter.slave_path(), "FT232R USB UART", "FTDI", "A12345"}}),
                                        "/home/alice/.config/Tarvel/Tarvel.ini");
  for (const std::string& line :
       {"Serial devices (ComN as /home/alice/.config/Tarvel/Tarvel.ini maps them):\n\n" + adapter.slave_path() + "\n",
        "  lasting name:  " + by_id() + "/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\n",
        std::string("  description:   FT232R USB UART\n  maker:         FTDI\n  serial number: A12345\n"),
        std::string("  Tarvel port:   Com4\n  access:        this user may open it\n  lock file:     none holds it\n"),
        std::string("[Ports] ComN=<lasting name> into /home/alice/.config/Tarvel/Tarvel.ini")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nis not in\n" << text;
  EXPECT_EQ(listing_text({}, "/x/Tarvel.ini").rfind("No serial device found.\n", 0), 0u);
}

}  // namespace
}  // namespace tarvel
