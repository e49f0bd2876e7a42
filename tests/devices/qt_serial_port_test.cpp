// The serial port on a terminal device, driven through real pseudo-terminals.
#include "devices/qt_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/failure.h"
#include "support/failure_matchers.h"
#include "support/link_fixture.h"
#include "support/lock_holder.h"
#include "support/process_figures.h"
#include "support/pty_pair.h"
#include "support/temp_config.h"
#include "support/unprivileged_child.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::pump_for;
using testing::pump_until;

// Waits, without running the event loop, until the port's reader holds
// bytes it has not handed on: its wake-up event (an eventfd among this
// process's open files) is readable. Nothing is read from it.
bool reader_holds_bytes(std::chrono::milliseconds timeout) {
  std::vector<pollfd> events;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != "anon_inode:[eventfd]") continue;
    events.push_back(pollfd{std::stoi(entry.path().filename().string()), POLLIN, 0});
  }
  return !events.empty() && ::poll(events.data(), events.size(), static_cast<int>(timeout.count())) > 0;
}

// A port whose Com numbers map onto the given devices, recording its events.
struct PortUnderTest {
  explicit PortUnderTest(std::map<int, std::string> devices_in)
      : devices(std::move(devices_in)), port([this](int number) {
          auto it = devices.find(number);
          return it != devices.end() ? it->second : "/dev/ttyS" + std::to_string(number - 1);
        }) {
    port.on_comm = [this] {
      ++events;
      if (!read_in_event) return;
      try {
        received += port.input();
      } catch (const Failure& failure) {
        failures.push_back(failure.description());
      }
    };
    port.on_reopened = [this] { ++reopened; };
    port.on_notice = [this](const std::string& text) { notices.push_back(text); };
  }

  void open(int number) {
    port.set_port_number(number);
    port.open();
  }

  std::map<int, std::string> devices;
  QtSerialPort port;
  bool read_in_event = true;
  std::size_t events = 0;
  std::size_t reopened = 0;
  std::string received;
  std::vector<std::string> failures;
  std::vector<std::string> notices;
};

TEST(QtSerialPort, OpensTheDeviceAt9600Baud8N1WithoutFlowControl) {
  PtyPair pty;
  PortUnderTest p({{3, pty.slave_path()}});
  p.open(3);
  ASSERT_TRUE(p.port.is_open());

  // The line settings belong to the terminal device, so any descriptor of it
  // shows what the port set.
  const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(cfgetispeed(&settings), B9600);
  EXPECT_EQ(cfgetospeed(&settings), B9600);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & PARENB, 0u);
  EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(p.port.describe(), "Com3 (" + pty.slave_path() + ")");
}

TEST(QtSerialPort, RaisesOneEventPerByteAndReadsOneCharacterEach) {
  PtyPair pty;
  PortUnderTest p({{1, pty.slave_path()}});
  p.open(1);
  // Every byte value arrives as it is: NUL, CR, 255, no translation.
  const ByteString sent = bytes({'1', '2', 0, 13, 10, 255, 128, ' '});
  pty.write(sent);
  ASSERT_TRUE(pump_until([&] { return p.events == sent.size(); }));
  pump_for(50ms);
  EXPECT_EQ(p.events, sent.size());
  EXPECT_EQ(to_hex(p.received), to_hex(sent));
  // Nothing waiting: an empty read.
  EXPECT_EQ(p.port.input(), "");
}

TEST(QtSerialPort, ClearInputDropsWhatIsUnreadAndWhatIsOnItsWay) {
  PtyPair pty;
  PortUnderTest p({{1, pty.slave_path()}});
  p.open(1);

  // Read by the port but not yet by the program.
  p.read_in_event = false;
  pty.write("abc");
  ASSERT_TRUE(pump_until([&] { return p.events == 3; }));
  // Read by the port's reader, not yet handed on: the event loop has not run
  // since.
  pty.write("def");
  ASSERT_TRUE(reader_holds_bytes(2s));
  p.port.clear_input();
  EXPECT_EQ(p.port.input(), "");
  pump_for(100ms);
  EXPECT_EQ(p.port.input(), "");

  p.read_in_event = true;
  pty.write("g");
  ASSERT_TRUE(pump_until([&] { return p.received == "g"; }));
}

// A device the user may not open: the message says so once, in plain words,
// and what to do about it.
TEST(QtSerialPort, APortTheUserMayNotOpenSaysSoOnceAndWhatToDo) {
  PtyPair pty;
  ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0600), 0);
  const testing::ChildOutcome outcome = testing::run_as_nobody([&] {
    PortUnderTest p({{1, pty.slave_path()}});
    try {
      p.open(1);
    } catch (const Failure& failure) {
      return failure.description();
    }
    return std::string("opened");
  });
  if (!outcome.ran) GTEST_SKIP() << outcome.why_not_run;
  const std::string& text = outcome.output;
  EXPECT_EQ(text.rfind("Com1 (" + pty.slave_path() + "): permission denied;", 0), 0u) << text;
  EXPECT_EQ(text.find("ermission denied", text.find("ermission denied") + 1), std::string::npos) << text;
  EXPECT_NE(text.find("dialout"), std::string::npos) << text;
}

TEST(QtSerialPort, WritesEveryByteInOrderWithNothingAdded) {
  PtyPair pty;
  PortUnderTest p({{1, pty.slave_path()}});
  p.open(1);
  p.port.output(bytes({64, 64, 13}));
  EXPECT_EQ(to_hex(pty.read(3, 2s)), "40 40 0D");
  EXPECT_EQ(pty.read(1, 100ms), "");

  const ByteString all_values = [] {
    ByteString b;
    for (int v = 0; v < 256; ++v) b.push_back(byte_char(v));
    return b;
  }();
  p.port.output(all_values);
  EXPECT_EQ(to_hex(pty.read(256, 2s)), to_hex(all_values));
}

// More than the device takes at once: the write returns at once, and the
// rest goes out in order while the event loop runs.
TEST(QtSerialPort, AWriteTheDeviceCannotTakeAtOnceGoesOutWholeWithoutBlocking) {
  PtyPair pty;
  PortUnderTest p({{1, pty.slave_path()}});
  p.open(1);
  ByteString sent;
  for (int k = 0; k < 200'000; ++k) sent.push_back(byte_char((k * 31 + k / 256) % 256));
  p.port.output(sent.substr(0, 150'000));
  p.port.output(sent.substr(150'000));
  ByteString got;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (got.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
    pump_for(5ms);
    got += pty.read(sent.size() - got.size(), 5ms);
  }
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "in order, nothing lost, nothing added";
}

TEST(QtSerialPort, ReadingOrWritingAClosedPortFails) {
  PortUnderTest p({{1, "/nonexistent/tty"}});
  p.port.set_port_number(1);
  EXPECT_FALSE(p.port.is_open());
  EXPECT_THAT([&] { p.port.output("x"); },
              testing::ThrowsFailure(::testing::Eq("Com1 (/nonexistent/tty): the port is not open")));
  EXPECT_THROW(p.port.input(), Failure);
}

TEST(QtSerialPort, OpenFailuresNameThePortAndTheDeviceAndSayWhy) {
  PtyPair pty;
  testing::TempConfig dir;
  const std::string plain_file = dir.dir() + "/not-a-tty";
  std::ofstream(plain_file) << "x";

  PortUnderTest holder({{1, pty.slave_path()}});
  holder.open(1);
  // Another name of the same device, as /dev/serial/by-id/ gives.
  const std::string other_name = dir.dir() + "/by-id-link";
  std::filesystem::create_symlink(pty.slave_path(), other_name);
  // A path from a settings file may hold anything: its control characters
  // are shown, never written to the terminal or the journal.
  PortUnderTest p({{3, "/dev/ttyUSB-nonexistent"},
                   {4, pty.slave_path()},
                   {5, plain_file},
                   {6, other_name},
                   {7, "/dev/tty\x1b[2J\x07"}});
  // The holder is this program, by its lock file.
  const std::string in_use = testing::held_by_this_program(pty.slave_path());

  const struct {
    int number;
    std::string expected;
  } cases[] = {
      {3, "Com3 (/dev/ttyUSB-nonexistent): no such device"}, {4, "Com4 (" + pty.slave_path() + ")" + in_use},
      {5, "Com5 (" + plain_file + "): cannot be opened ("},  {6, "Com6 (" + other_name + ")" + in_use},
      {7, "Com7 (/dev/tty\\x1b[2J\\x07): no such device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    p.port.set_port_number(c.number);
    EXPECT_THAT([&] { p.port.open(); }, testing::ThrowsFailure(::testing::StartsWith(c.expected)));
    EXPECT_FALSE(p.port.is_open());
  }
  // The port that holds it still works.
  pty.write("z");
  ASSERT_TRUE(pump_until([&] { return holder.received == "z"; }));
}

// The device goes away while open (a USB adapter pulled out): the port closes
// its device on the first error, raises one event whose read fails, and then
// stays quiet; the process does not spin on Qt's repeated error reports.
TEST(QtSerialPort, DeviceThatGoesAwayFailsTheNextReadOnceAndNothingSpins) {
  auto pty = std::make_unique<PtyPair>();
  PortUnderTest p({{2, pty->slave_path()}});
  p.open(2);
  pty->write("ab");
  ASSERT_TRUE(pump_until([&] { return p.received == "ab"; }));

  pty->close_master();
  ASSERT_TRUE(pump_until([&] { return !p.failures.empty(); }));
  EXPECT_EQ(p.failures.size(), 1u);
  EXPECT_NE(p.failures[0].find("Com2 (" + pty->slave_path() + "): the device failed and was closed"), std::string::npos)
      << p.failures[0];
  // Until the program closes it, the port counts as open, and writes fail too.
  EXPECT_TRUE(p.port.is_open());
  EXPECT_THROW(p.port.output("x"), Failure);

  const std::size_t events_before = p.events;
  const double cpu_before = testing::process_cpu_seconds();
  pump_for(1s);
  const double cpu_used = testing::process_cpu_seconds() - cpu_before;
  EXPECT_EQ(p.events, events_before);
  EXPECT_LT(cpu_used, 0.1) << "the event loop kept working on a device that is gone";

  p.port.close();
  EXPECT_FALSE(p.port.is_open());
}

// After a device went away the port opens it again by itself once it is
// back, and only while it is away. Com2 points at a link that the test
// re-points at a new pseudo-terminal, as udev does for a re-plugged adapter.
TEST(QtSerialPort, OpensAgainWhenTheDeviceComesBackAndOnlyWhileWaiting) {
  testing::TempConfig dir;
  const std::string link = dir.dir() + "/ttyUSB0";
  auto first = std::make_unique<PtyPair>();
  std::filesystem::create_symlink(first->slave_path(), link);
  PortUnderTest p({{2, link}});
  p.port.set_retry_interval(50ms);
  p.open(2);

  // Unplugged: the device and its name go.
  first->close_master();
  std::filesystem::remove(link);
  ASSERT_TRUE(pump_until([&] { return !p.failures.empty(); }));
  p.port.close();
  EXPECT_THROW(p.port.open(), Failure);
  p.port.reopen_when_available();
  EXPECT_TRUE(p.port.is_waiting_for_device());
  pump_for(200ms);
  EXPECT_EQ(p.reopened, 0u);
  EXPECT_FALSE(p.port.is_open());

  PtyPair second;
  std::filesystem::create_symlink(second.slave_path(), link);
  ASSERT_TRUE(pump_until([&] { return p.reopened == 1; }));
  EXPECT_TRUE(p.port.is_open());
  EXPECT_FALSE(p.port.is_waiting_for_device());
  second.write("k");
  ASSERT_TRUE(pump_until([&] { return !p.received.empty(); }));
  EXPECT_EQ(p.received, "k");

  // The program closing or renumbering the port ends the waiting.
  p.port.close();
  p.port.reopen_when_available();
  p.port.set_port_number(2);
  EXPECT_FALSE(p.port.is_waiting_for_device());
  p.port.reopen_when_available();
  p.port.close();
  EXPECT_FALSE(p.port.is_waiting_for_device());
  pump_for(200ms);
  EXPECT_FALSE(p.port.is_open());
  EXPECT_EQ(p.reopened, 1u);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// More comes in than the program takes (here: while its event loop does not
// run at all): the port keeps the newest 64 KiB, drops the oldest and
// counts them, and tells it once.
TEST(QtSerialPort, KeepsTheNewestBytesOfAFloodDropsTheOldestAndCountsThem) {
  PtyPair pty;
  PortUnderTest p({{1, pty.slave_path()}});
  std::vector<std::uint64_t> dropped_counts;
  p.port.on_bytes_dropped = [&](std::uint64_t dropped) { dropped_counts.push_back(dropped); };
  p.open(1);

  constexpr std::size_t kBytes = 100 * 1024;
  std::string flood(kBytes, '\0');
  for (std::size_t k = 0; k < kBytes; ++k) flood[k] = static_cast<char>('a' + (k * 7 + k / 26) % 26);
  const long long read_before = testing::bytes_read();
  pty.write(flood);
  // The port's reader has read all of it: nothing else in this process reads.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (testing::bytes_read() - read_before < static_cast<long long>(kBytes) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }

  constexpr std::size_t kKept = 64 * 1024;
  ASSERT_TRUE(pump_until([&] { return p.events >= kKept; }));
  pump_for(100ms);
  EXPECT_EQ(p.events, kKept);
  EXPECT_TRUE(p.received == flood.substr(kBytes - kKept)) << "the newest bytes are kept, in order";
  EXPECT_EQ(p.port.bytes_dropped(), kBytes - kKept);
  EXPECT_EQ(dropped_counts.back(), kBytes - kKept);
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(p.notices[0], "Com1 (" + pty.slave_path() +
                              "): more comes in on the line than Tarvel can take, and it dropped " +
                              std::to_string(kBytes - kKept) +
                              " bytes, the oldest first. A master clock's line never brings that much: is the port the "
                              "master clock's?");

  // What comes next comes whole.
  pty.write("tail");
  ASSERT_TRUE(pump_until([&] { return p.received.size() == kKept + 4; }));
  EXPECT_EQ(p.received.substr(kKept), "tail");
  EXPECT_EQ(p.port.bytes_dropped(), kBytes - kKept);
}

}  // namespace
}  // namespace tarvel
