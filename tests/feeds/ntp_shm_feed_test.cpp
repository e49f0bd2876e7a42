// The NTP shared memory reference clock, fed into real SysV segments on high
// units that nothing else uses. The record is read back field by field from
// the layout ntpd and chrony document for 64-bit Linux, and taken the way
// they take it: valid cleared after each sample.
#include "feeds/ntp_shm_feed.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "feeds/time_feed_support.h"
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

  NtpShmSegment segment;
  NtpShmFeed unusable(segment.unit());
  const auto refused = failure_of(unusable, sample_at(1'790'000'000, -1, 0.0));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind(), kUnusableSample);
  EXPECT_EQ(read_record(segment.bytes()).count, 0);
}

// chronyd and ntpd make the segment as root, readable and writable by root
// only: Tarvel under its own user is refused until the segment lets it in.
class NtpShmPermission : public ::testing::TestWithParam<testing::PermissionCase> {};

TEST_P(NtpShmPermission, AnotherUserWritesOnlyWhenTheSegmentLetsIt) {
  NtpShmSegment segment(static_cast<int>(GetParam().mode));
  const int unit = segment.unit();

  const testing::ChildOutcome child = testing::run_as_nobody([unit] {
    NtpShmFeed feed(unit);
    return testing::send_and_tell(feed, a_sample());
  });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;

  const Record r = read_record(segment.bytes());
  if (GetParam().delivered) {
    EXPECT_EQ(child.output, "sent");
    EXPECT_EQ(r.valid, 1);
  } else {
    EXPECT_EQ(testing::kind_told(child.output), kind::kRefused);
    EXPECT_NE(child.output.find("NTP shared memory unit " + std::to_string(unit) +
                                " refuses Tarvel, which runs as user nobody"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("Never make it writable by everyone"), std::string::npos) << child.output;
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.valid, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, NtpShmPermission,
                         ::testing::Values(testing::PermissionCase{"as_chronyd_makes_it", 0600, false},
                                           testing::PermissionCase{"writable_by_others", 0606, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
