// The NTP shared memory reference clock, fed into real SysV segments on high
// units that nothing else uses. The record is read back field by field from
// the layout ntpd and chrony document for 64-bit Linux, and taken the way
// they take it: valid cleared after each sample.
#include "feeds/ntp_shm_feed.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "support/ntp_shm_segment.h"
#include "support/unprivileged_child.h"
#include "time_feed_helpers.h"

namespace tarvel {
namespace {

using testing::failure_of;
using testing::field_at;
using testing::kNtpShmKeyOfUnitZero;
using testing::NtpShmSegment;
using testing::sample_at;
namespace kind = ntp_shm_failure;

static_assert(sizeof(time_t) == 8, "the layout decoded here is the one of 64-bit Linux");

struct Record {
  std::int32_t mode, count;
  std::int64_t clock_sec;
  std::int32_t clock_usec;
  std::int64_t receive_sec;
  std::int32_t receive_usec, leap, precision, nsamples, valid, clock_nsec, receive_nsec;
};

// struct shmTime: mode, count, clockTimeStampSec, clockTimeStampUSec,
// receiveTimeStampSec, receiveTimeStampUSec, leap, precision, nsamples,
// valid, clockTimeStampNSec, receiveTimeStampNSec, dummy[8].
Record read_record(const unsigned char* b) {
  return Record{field_at<std::int32_t>(b, 0),  field_at<std::int32_t>(b, 4),  field_at<std::int64_t>(b, 8),
                field_at<std::int32_t>(b, 16), field_at<std::int64_t>(b, 24), field_at<std::int32_t>(b, 32),
                field_at<std::int32_t>(b, 36), field_at<std::int32_t>(b, 40), field_at<std::int32_t>(b, 44),
                field_at<std::int32_t>(b, 48), field_at<std::int32_t>(b, 52), field_at<std::int32_t>(b, 56)};
}

// What chronyd and ntpd do once they have taken the sample.
void take_sample(const NtpShmSegment& segment) {
  const std::int32_t zero = 0;
  std::memcpy(segment.bytes() + 48, &zero, sizeof zero);
}

TimeSample a_sample() { return sample_at(1'790'000'000, 250'000'000, 0.005); }

struct RecordCase {
  const char* name;
  time_t arrival_sec;
  long arrival_nsec;
  double offset;
  std::int64_t true_sec;  // arrival + offset
  std::int32_t true_nsec;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class NtpShmRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(NtpShmRecord, HoldsTrueTimeAndArrivalAfterAFinishedUpdate) {
  const RecordCase& c = GetParam();
  NtpShmSegment segment;
  NtpShmFeed feed(segment.unit());
  EXPECT_EQ(feed.describe(), "NTP shared memory unit " + std::to_string(segment.unit()));

  // An earlier sample, already taken by the time service.
  feed.send(a_sample());
  take_sample(segment);
  feed.send(sample_at(c.arrival_sec, c.arrival_nsec, c.offset));

  const Record r = read_record(segment.bytes());
  EXPECT_EQ(r.count, 4) << "each update makes count odd, then even again";
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.clock_sec, c.true_sec);
  EXPECT_EQ(r.clock_nsec, c.true_nsec);
  EXPECT_EQ(r.clock_usec, c.true_nsec / 1000) << "readers use the nanoseconds only when they agree";
  EXPECT_EQ(r.receive_sec, c.arrival_sec);
  EXPECT_EQ(r.receive_nsec, c.arrival_nsec);
  EXPECT_EQ(r.receive_usec, c.arrival_nsec / 1000);
  EXPECT_EQ(r.leap, 0);
  EXPECT_EQ(r.precision, -10);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, NtpShmRecord,
    ::testing::Values(
        RecordCase{"master_clock_5ms_ahead", 1'790'000'000, 123'456'789, 0.005, 1'790'000'000, 128'456'789},
        RecordCase{"behind_across_the_second", 1'790'000'000, 100'000'000, -0.25, 1'789'999'999, 850'000'000},
        RecordCase{"ahead_across_the_second", 1'790'000'000, 999'000'000, 0.0015, 1'790'000'001, 500'000},
        RecordCase{"an_hour_behind", 1'790'000'000, 500'000'000, -3600.25, 1'789'996'400, 250'000'000},
        RecordCase{"below_a_microsecond", 1'790'000'000, 999, -1e-9, 1'790'000'000, 998}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtpShmFeed, MakesAMissingSegmentForItsOwnUserOnly) {
  const int unit = testing::free_ntp_shm_unit();
  struct RemoveAtEnd {
    int unit;
    ~RemoveAtEnd() { testing::remove_ntp_shm_segment(unit); }
  } remove_at_end{unit};

  NtpShmFeed feed(unit);
  feed.send(a_sample());

  const int id = ::shmget(kNtpShmKeyOfUnitZero + unit, 0, 0);
  ASSERT_GE(id, 0);
  shmid_ds status{};
  ASSERT_EQ(::shmctl(id, IPC_STAT, &status), 0);
  EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(status.shm_perm.uid, ::geteuid());
  EXPECT_EQ(status.shm_segsz, testing::kNtpShmRecordSize);
}

// Someone removed the segment (ipcrm, or systemd's RemoveIPC) and the time
// service made a new one under the same key: the samples go to the new one.
TEST(NtpShmFeed, FindsTheSegmentAnewAfterItWasRemoved) {
  NtpShmSegment removed;
  NtpShmFeed feed(removed.unit());
  feed.send(a_sample());
  ASSERT_EQ(::shmctl(removed.id(), IPC_RMID, nullptr), 0);

  const int id =
      ::shmget(kNtpShmKeyOfUnitZero + removed.unit(), testing::kNtpShmRecordSize, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(id, 0);
  struct RemoveAtEnd {
    int id;
    ~RemoveAtEnd() { ::shmctl(id, IPC_RMID, nullptr); }
  } remove_at_end{id};
  auto* renewed = static_cast<unsigned char*>(::shmat(id, nullptr, 0));
  ASSERT_NE(renewed, reinterpret_cast<unsigned char*>(-1));

  feed.send(a_sample());
  EXPECT_EQ(read_record(renewed).count, 2);
  EXPECT_EQ(read_record(renewed).valid, 1);
  EXPECT_EQ(read_record(removed.bytes()).count, 2) << "nothing more went to the removed segment";
  ::shmdt(renewed);
}

TEST(NtpShmFeed, RefusesUnitsAndSegmentsItCannotUse) {
  for (int unit : {-1, 256}) {
    NtpShmFeed feed(unit);
    const auto failure = failure_of(feed, a_sample());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), kind::kNoSuchUnit);
    EXPECT_NE(failure->description().find("NTP shared memory unit " + std::to_string(unit) + " does not exist"),
              std::string::npos);
  }

  NtpShmSegment too_small(0600, 16);
  NtpShmFeed feed(too_small.unit());
  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kWrongSize);
}

// chronyd and ntpd make the segment as root, readable and writable by root
// only: Tarvel under its own user is refused until the segment's group, and
// no one else, may write to it.
class NtpShmPermission : public ::testing::TestWithParam<testing::PermissionCase> {};

TEST_P(NtpShmPermission, AnotherUserWritesOnlyThroughTheSegmentsGroup) {
  const testing::PermissionCase& c = GetParam();
  NtpShmSegment segment(static_cast<int>(c.mode));
  if (c.group_of_sender) {
    shmid_ds status{};
    ASSERT_EQ(::shmctl(segment.id(), IPC_STAT, &status), 0);
    status.shm_perm.gid = 65534;
    ASSERT_EQ(::shmctl(segment.id(), IPC_SET, &status), 0);
  }
  const int unit = segment.unit();

  const testing::ChildOutcome child = testing::run_as_nobody([unit] {
    NtpShmFeed feed(unit);
    return testing::send_and_tell(feed, a_sample());
  });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;

  const Record r = read_record(segment.bytes());
  if (c.refused == nullptr) {
    EXPECT_EQ(child.output, "sent");
    EXPECT_EQ(r.valid, 1);
    return;
  }
  EXPECT_EQ(testing::kind_told(child.output), c.refused) << child.output;
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.valid, 0);
  if (c.refused == std::string(kind::kRefused)) {
    EXPECT_NE(child.output.find("NTP shared memory unit " + std::to_string(unit) +
                                " refuses Tarvel, which runs as user nobody"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("Never make it writable by everyone"), std::string::npos) << child.output;
  } else {
    EXPECT_NE(child.output.find("of user root (uid 0) has mode 0606: every local user may write to it"),
              std::string::npos)
        << child.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, NtpShmPermission,
                         ::testing::Values(testing::PermissionCase{"as_chronyd_makes_it", 0600, false, kind::kRefused},
                                           testing::PermissionCase{"writable_by_tarvels_group", 0660, true, nullptr},
                                           testing::PermissionCase{"writable_by_others", 0606, false,
                                                                   kind::kOpenToAll}),
                         [](const auto& info) { return std::string(info.param.name); });

// A segment under the unit's key that another user made, given away or not.
// The segment is removed at the end.
class StrangersSegment {
 public:
  // Made by user nobody with `mode`, and handed to `owner` when not -1.
  StrangersSegment(int unit, int mode, int owner = -1) {
    const testing::ChildOutcome child = testing::run_as_nobody([unit, mode, owner] {
      const int id = ::shmget(kNtpShmKeyOfUnitZero + unit, testing::kNtpShmRecordSize, IPC_CREAT | IPC_EXCL | mode);
      if (id < 0) return std::string("shmget: ") + std::strerror(errno);
      if (owner >= 0) {
        shmid_ds status{};
        ::shmctl(id, IPC_STAT, &status);
        status.shm_perm.uid = static_cast<uid_t>(owner);
        if (::shmctl(id, IPC_SET, &status) != 0) return std::string("IPC_SET: ") + std::strerror(errno);
      }
      return std::to_string(id);
    });
    why_not_ = child.why_not_run;
    if (child.ran) id_ = std::stoi(child.output);
  }
  ~StrangersSegment() {
    if (id_ >= 0) ::shmctl(id_, IPC_RMID, nullptr);
  }
  StrangersSegment(const StrangersSegment&) = delete;
  StrangersSegment& operator=(const StrangersSegment&) = delete;

  bool made() const { return id_ >= 0; }
  const std::string& why_not() const { return why_not_; }
  // The count field, which any sample changes.
  std::int32_t count() const {
    void* bytes = ::shmat(id_, nullptr, SHM_RDONLY);
    if (bytes == reinterpret_cast<void*>(-1)) return -1;
    const std::int32_t count = read_record(static_cast<unsigned char*>(bytes)).count;
    ::shmdt(bytes);
    return count;
  }

 private:
  int id_ = -1;
  std::string why_not_;
};

struct StrangerCase {
  const char* name;
  int mode;
  int owner;  // -1: the maker keeps it
  const char* told;
};

void PrintTo(const StrangerCase& c, std::ostream* os) { *os << c.name; }

class NtpShmStranger : public ::testing::TestWithParam<StrangerCase> {};

// Whoever made the segment may write into it, and may change its mode again:
// Tarvel, even as root, writes nothing into it and says whose it is.
TEST_P(NtpShmStranger, GetsNoSampleAndIsNamed) {
  const StrangerCase& c = GetParam();
  const int unit = testing::free_ntp_shm_unit();
  StrangersSegment stranger(unit, c.mode, c.owner);
  if (!stranger.made()) GTEST_SKIP() << stranger.why_not();

  NtpShmFeed feed(unit);
  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kOtherOwner);
  EXPECT_NE(failure->description().find(c.told), std::string::npos) << failure->description();
  EXPECT_NE(failure->description().find("ipcrm -M 0x"), std::string::npos) << failure->description();
  EXPECT_EQ(stranger.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Segments, NtpShmStranger,
                         ::testing::Values(StrangerCase{"open_to_all", 0666, -1,
                                                        "belongs to user nobody (uid 65534) (mode 0666)"},
                                           StrangerCase{"private_and_given_to_root", 0600, 0,
                                                        "was made by user nobody (uid 65534) and belongs to user "
                                                        "root (uid 0) (mode 0600)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The time service's segment removed and another user's made under the key
// while Tarvel runs: the next sample finds it anew and does not go there.
TEST(NtpShmFeed, ASegmentReplacedWhileRunningIsCheckedAgain) {
  auto own = std::make_unique<NtpShmSegment>();
  const int unit = own->unit();
  NtpShmFeed feed(unit);
  feed.send(a_sample());
  own.reset();

  StrangersSegment stranger(unit, 0666);
  if (!stranger.made()) GTEST_SKIP() << stranger.why_not();
  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kOtherOwner);
  EXPECT_EQ(stranger.count(), 0);
}

// The segment Tarvel writes into opened to everyone while it runs.
TEST(NtpShmFeed, ASegmentOpenedToAllWhileRunningGetsNoMoreSamples) {
  NtpShmSegment segment;
  NtpShmFeed feed(segment.unit());
  feed.send(a_sample());
  shmid_ds status{};
  ASSERT_EQ(::shmctl(segment.id(), IPC_STAT, &status), 0);
  status.shm_perm.mode = 0666;
  ASSERT_EQ(::shmctl(segment.id(), IPC_SET, &status), 0);

  const auto failure = failure_of(feed, a_sample());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), kind::kOpenToAll);
  EXPECT_EQ(read_record(segment.bytes()).count, 2) << "only the first sample went in";
}

}  // namespace
}  // namespace tarvel
