// chronyd's SOCK reference clock, fed through a real Unix datagram socket
// that the test binds where chronyd would and reads like chronyd does. The
// messages are decoded here field by field from the layout chrony documents
// for 64-bit Linux, not through the feed's own structure.
#include "feeds/chrony_sock_feed.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/temp_dir.h"
#include "support/unprivileged_child.h"
#include "time_feed_helpers.h"

namespace tarvel {
namespace {

using testing::failure_of;
using testing::field_at;
using testing::sample_at;
using testing::TempDir;
namespace kind = chrony_sock_failure;

static_assert(sizeof(time_t) == 8 && sizeof(long) == 8, "the layout decoded here is the one of 64-bit Linux");

// The receiving end chronyd makes for "refclock SOCK <path>".
class DatagramSink {
 public:
  explicit DatagramSink(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("could not bind " + path);
    }
  }
  ~DatagramSink() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  DatagramSink(const DatagramSink&) = delete;
  DatagramSink& operator=(const DatagramSink&) = delete;

  // The next datagram, or nothing when none came within a second. A datagram
  // sent over a Unix socket is queued before sendto returns.
  std::optional<std::vector<unsigned char>> receive() {
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, 1000) != 1) return std::nullopt;
    std::vector<unsigned char> bytes(256);
    const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
  }
  bool anything_waiting() const {
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
  }
  // chronyd gone without removing its socket.
  void stop_reading() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

struct Decoded {
  std::int64_t tv_sec;
  std::int64_t tv_usec;
  double offset;
  std::int32_t pulse, leap, pad, magic;
};

// struct sock_sample: timeval (8 + 8), double offset, int pulse, leap, _pad, magic.
Decoded decode(const std::vector<unsigned char>& bytes) {
  EXPECT_EQ(bytes.size(), 40u);
  if (bytes.size() != 40u) return {};
  const unsigned char* b = bytes.data();
  return Decoded{field_at<std::int64_t>(b, 0),  field_at<std::int64_t>(b, 8),  field_at<double>(b, 16),
                 field_at<std::int32_t>(b, 24), field_at<std::int32_t>(b, 28), field_at<std::int32_t>(b, 32),
                 field_at<std::int32_t>(b, 36)};
}

TimeSample a_sample() { return sample_at(1'790'000'000, 250'000'000, 0.005); }

struct MessageCase {
  const char* name;
  time_t arrival_sec;
  long arrival_nsec;
  double offset;
  std::int64_t tv_sec;  // the arrival to the nearest microsecond
  std::int64_t tv_usec;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ChronySockMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ChronySockMessage, CarriesArrivalToTheMicrosecondAndTheOffsetAsSent) {
  const MessageCase& c = GetParam();
  TempDir dir;
  DatagramSink chronyd(dir.file("tarvel.sock"));
  ChronySockFeed feed(dir.file("tarvel.sock"));

  feed.send(sample_at(c.arrival_sec, c.arrival_nsec, c.offset));

  const auto bytes = chronyd.receive();
  ASSERT_TRUE(bytes.has_value());
  const Decoded message = decode(*bytes);
  EXPECT_EQ(message.tv_sec, c.tv_sec);
  EXPECT_EQ(message.tv_usec, c.tv_usec);
  EXPECT_EQ(message.offset, c.offset);  // the same double, bit for bit
  EXPECT_EQ(message.pulse, 0);
  EXPECT_EQ(message.leap, 0);
  EXPECT_EQ(message.pad, 0);
  EXPECT_EQ(message.magic, 0x534f434b);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ChronySockMessage,
    ::testing::Values(
        MessageCase{"master_clock_5ms_ahead", 1'790'000'000, 123'456'789, 0.005, 1'790'000'000, 123'457},
        MessageCase{"master_clock_250ms_behind", 1'790'000'000, 250'000'000, -0.25, 1'790'000'000, 250'000},
        MessageCase{"half_microsecond_rounds_up", 1'790'000'000, 7'500, -1.5e-6, 1'790'000'000, 8},
        MessageCase{"just_below_half_rounds_down", 1'790'000'000, 7'499, 1.5e-6, 1'790'000'000, 7},
        MessageCase{"rounding_carries_into_next_second", 1'790'000'000, 999'999'500, -0.000731, 1'790'000'001, 0},
        MessageCase{"last_microsecond_of_the_second", 1'790'000'000, 999'999'499, -3600.5, 1'790'000'000, 999'999},
        MessageCase{"on_the_second", 1'790'000'001, 0, 0.0, 1'790'000'001, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChronySockFeed, EachSendReachesWhateverSocketIsThereNow) {
  TempDir dir;
  const std::string path = dir.file("tarvel.sock");
  ChronySockFeed feed(path);
  EXPECT_EQ(feed.describe(), "chrony socket " + path);

  // chronyd not running yet: the Failure names the socket and the line that makes it.
  const auto missing = failure_of(feed, a_sample());
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind(), kind::kMissing);
  EXPECT_NE(missing->description().find("chrony socket " + path + " does not exist"), std::string::npos);
  EXPECT_NE(missing->description().find("lacks the line \"refclock SOCK " + path + "\". Add the line, then restart"),
            std::string::npos)
      << missing->description();

  {
    DatagramSink chronyd(path);
    feed.send(a_sample());
    EXPECT_TRUE(chronyd.receive().has_value());
  }
  // chronyd restarted: a new socket under the same path.
  DatagramSink restarted(path);
  feed.send(a_sample());
  EXPECT_TRUE(restarted.receive().has_value());
}

TEST(ChronySockFeed, SocketThatNobodyReadsAnyMoreIsReported) {
  TempDir dir;
  DatagramSink chronyd(dir.file("tarvel.sock"));
  chronyd.stop_reading();
  ChronySockFeed feed(dir.file("tarvel.sock"));

  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kNotReading);
  EXPECT_NE(failure->description().find(dir.file("tarvel.sock")), std::string::npos);
}

// While alive, a send that would wait is woken after two seconds: sendto
// then fails with EINTR, and the test fails instead of hanging.
class WakeIfBlocked {
 public:
  WakeIfBlocked() {
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no SA_RESTART
    ::sigaction(SIGALRM, &wake, &before_);
    ::alarm(2);
  }
  ~WakeIfBlocked() {
    ::alarm(0);
    ::sigaction(SIGALRM, &before_, nullptr);
  }
  WakeIfBlocked(const WakeIfBlocked&) = delete;
  WakeIfBlocked& operator=(const WakeIfBlocked&) = delete;

 private:
  struct sigaction before_ {};
};

// A chronyd that takes no samples must not stall the caller: the sample is
// dropped with a Failure, and sending works again once there is room.
TEST(ChronySockFeed, FullSocketDropsTheSampleWithoutWaiting) {
  WakeIfBlocked wake_if_blocked;
  TempDir dir;
  DatagramSink chronyd(dir.file("tarvel.sock"));
  ChronySockFeed feed(dir.file("tarvel.sock"));

  std::optional<Failure> failure;
  int sent = 0;
  while (!failure && sent < 100'000) {
    failure = failure_of(feed, a_sample());
    if (!failure) ++sent;
  }
  ASSERT_TRUE(failure.has_value()) << "sent " << sent << " samples into a socket nobody reads";
  EXPECT_EQ(failure->kind(), kind::kFull);
  EXPECT_NE(failure->description().find("dropped"), std::string::npos);

  ASSERT_TRUE(chronyd.receive().has_value());
  EXPECT_FALSE(failure_of(feed, a_sample()).has_value());
}

TEST(ChronySockFeed, RefusesAPathTooLongForASocket) {
  ChronySockFeed too_long("/run/" + std::string(120, 'x') + ".sock");
  const auto failure = failure_of(too_long, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kPathTooLong);
}

// chronyd makes its socket as root with mode 0755 (umask 022): a sender
// under another user is refused until the socket's group, and no one else,
// may write to it.
class ChronySockPermission : public ::testing::TestWithParam<testing::PermissionCase> {};

TEST_P(ChronySockPermission, AnotherUserSendsOnlyThroughTheSocketsGroup) {
  const testing::PermissionCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the folder is open; the socket decides
  const std::string path = dir.file("tarvel.sock");
  DatagramSink chronyd(path);
  ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  if (c.group_of_sender && ::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 0, 65534), 0);
  }

  const testing::ChildOutcome child = testing::run_as_nobody([&] {
    ChronySockFeed feed(path);
    return testing::send_and_tell(feed, a_sample());
  });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;

  if (c.refused == nullptr) {
    EXPECT_EQ(child.output, "sent");
    EXPECT_TRUE(chronyd.receive().has_value());
    return;
  }
  EXPECT_EQ(testing::kind_told(child.output), c.refused) << child.output;
  EXPECT_FALSE(chronyd.anything_waiting());
  if (c.refused == std::string(kind::kRefused)) {
    EXPECT_NE(child.output.find("chrony socket " + path + " refuses Tarvel, which runs as user nobody"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("chmod g+w,o-rwx " + path), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("Never make the socket writable by everyone"), std::string::npos) << child.output;
  } else {
    EXPECT_NE(child.output.find("chrony socket " + path + " has mode 0757: every local user may write to it"),
              std::string::npos)
        << child.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChronySockPermission,
                         ::testing::Values(testing::PermissionCase{"as_chronyd_makes_it", 0755, false, kind::kRefused},
                                           testing::PermissionCase{"writable_by_tarvels_group", 0770, true, nullptr},
                                           testing::PermissionCase{"writable_by_others", 0757, false,
                                                                   kind::kOpenToAll}),
                         [](const auto& info) { return std::string(info.param.name); });

// What sits at the path instead of chronyd's own socket gets no sample, and
// the user is told what it is and whose.
struct StrangerCase {
  const char* name;
  bool needs_root;  // to give a file to another user
  // Puts it at `path` in `dir`; what it binds stays open until the end.
  std::function<std::unique_ptr<DatagramSink>(const TempDir& dir, const std::string& path)> place;
  const char* kind;
  const char* told;
};

void PrintTo(const StrangerCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<DatagramSink> socket_of(const std::string& path, uid_t owner, mode_t mode) {
  auto sink = std::make_unique<DatagramSink>(path);
  if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("could not give " + path + " away");
  return sink;
}

class ChronySockStranger : public ::testing::TestWithParam<StrangerCase> {};

TEST_P(ChronySockStranger, GetsNoSampleAndIsNamed) {
  const StrangerCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a socket of another user (nobody); as any other user this case cannot be "
                    "set up, so it is skipped here.";
  TempDir dir;
  const std::string path = dir.file("tarvel.sock");
  const std::unique_ptr<DatagramSink> stranger = c.place(dir, path);
  ChronySockFeed feed(path);

  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), c.kind);
  EXPECT_NE(failure->description().find(c.told), std::string::npos) << failure->description();
  EXPECT_EQ(failure->description().find("root only"), std::string::npos) << failure->description();
  if (stranger) {
    EXPECT_FALSE(stranger->anything_waiting());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChronySockStranger,
    ::testing::Values(
        StrangerCase{"socket_of_another_user", true,
                     [](const TempDir&, const std::string& path) { return socket_of(path, 65534, 0700); },
                     kind::kOtherOwner, "belongs to user nobody (uid 65534), not to root, chronyd or Tarvel's"},
        StrangerCase{"link_to_a_socket_of_another_user", true,
                     [](const TempDir& dir, const std::string& path) {
                       auto sink = socket_of(dir.file("elsewhere.sock"), 65534, 0700);
                       std::filesystem::create_symlink(dir.file("elsewhere.sock"), path);
                       return sink;
                     },
                     kind::kOtherOwner, "belongs to user nobody (uid 65534)"},
        StrangerCase{"own_socket_writable_by_others", false,
                     [](const TempDir&, const std::string& path) { return socket_of(path, ::geteuid(), 0757); },
                     kind::kOpenToAll, "has mode 0757: every local user may write to it"},
        StrangerCase{"a_folder", false,
                     [](const TempDir&, const std::string& path) {
                       std::filesystem::create_directory(path);
                       return std::unique_ptr<DatagramSink>();
                     },
                     kind::kNotDatagram, "is a folder, not a socket that chronyd reads samples from"}),
    [](const auto& info) { return std::string(info.param.name); });

// chronyd's socket removed and another user's put in its place while Tarvel
// runs: the next sample finds it anew, checks it and does not go there.
TEST(ChronySockFeed, ASocketReplacedWhileRunningIsCheckedAgain) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a socket of another user (nobody); as any other user this check cannot be "
                    "set up, so it is skipped here.";
  TempDir dir;
  const std::string path = dir.file("tarvel.sock");
  ChronySockFeed feed(path);
  {
    DatagramSink chronyd(path);
    feed.send(a_sample());
    ASSERT_TRUE(chronyd.receive().has_value());
  }
  const auto stranger = socket_of(path, 65534, 0777);
  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kOtherOwner);
  EXPECT_FALSE(stranger->anything_waiting());
}

}  // namespace
}  // namespace tarvel
