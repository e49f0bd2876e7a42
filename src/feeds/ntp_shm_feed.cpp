#include "feeds/ntp_shm_feed.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/failure.h"
#include "core/instant.h"
#include "feeds/time_feed_support.h"
#include "os/error_text.h"

namespace tarvel {
namespace {

// The record in the segment, as ntpd's refclock_shm.c and chrony's
// refclock_shm.c read it (96 bytes on 64-bit Linux).
struct ShmTime {
  int mode;  // 1: the reader checks `count` before and after copying
  int count;
  time_t clockTimeStampSec;  // the true time ...
  int clockTimeStampUSec;
  time_t receiveTimeStampSec;  // ... when the system clock read this
  int receiveTimeStampUSec;
  int leap;
  int precision;
  int nsamples;
  int valid;
  int clockTimeStampNSec;  // used when USec is NSec / 1000, so both are filled
  int receiveTimeStampNSec;
  int dummy[8];
};
static_assert(sizeof(long) != 8 || sizeof(ShmTime) == 96, "the record's size on 64-bit Linux");

constexpr key_t kKeyOfUnitZero = 0x4e545030;  // "NTP0"
constexpr int kLastUnit = 255;

// The arrival of a frame's CR is known to about one character time at 9600
// baud (10 bits, 1.04 ms) plus the serial driver's latency, so the clock is
// said to be precise to 2^-10 s, 0.98 ms. ntpd uses this for the source's
// error; chronyd takes its precision from chrony.conf instead.
constexpr int kPrecisionLog2 = -10;

std::string key_text(int unit) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(kKeyOfUnitZero + unit));
  return text;
}

// Seconds and nanoseconds of `arrival` + `offset`, to the nanosecond.
timespec shifted(const timespec& arrival, double offset) {
  const std::int64_t nanos = std::int64_t{arrival.tv_nsec} + std::llround(offset * kNanosecondsPerSecond);
  std::int64_t seconds = nanos / kNanosecondsPerSecond;
  std::int64_t rest = nanos % kNanosecondsPerSecond;
  if (rest < 0) {
    rest += kNanosecondsPerSecond;
    seconds -= 1;
  }
  timespec result{};
  result.tv_sec = arrival.tv_sec + static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest);
  return result;
}

}  // namespace

NtpShmFeed::NtpShmFeed(int unit) : unit_(unit) {}

NtpShmFeed::~NtpShmFeed() { detach(); }

std::string NtpShmFeed::describe() const { return "NTP shared memory unit " + std::to_string(unit_); }

void NtpShmFeed::send(const TimeSample& sample) {
  if (!still_attached()) {
    detach();
    attach();
  }

  const timespec true_time = shifted(sample.arrival, sample.offset_seconds);
  auto* record = static_cast<ShmTime*>(segment_);
  std::atomic_ref<int> count(record->count);
  std::atomic_ref<int> valid(record->valid);

  // While the fields change, `count` is odd and `valid` is 0: a reader that
  // copies the record meanwhile sees `count` change or the record invalid,
  // and drops the copy instead of taking half of two samples.
  valid.store(0, std::memory_order_relaxed);
  count.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  record->mode = 1;
  record->clockTimeStampSec = true_time.tv_sec;
  record->clockTimeStampUSec = static_cast<int>(true_time.tv_nsec / 1000);
  record->clockTimeStampNSec = static_cast<int>(true_time.tv_nsec);
  record->receiveTimeStampSec = sample.arrival.tv_sec;
  record->receiveTimeStampUSec = static_cast<int>(sample.arrival.tv_nsec / 1000);
  record->receiveTimeStampNSec = static_cast<int>(sample.arrival.tv_nsec);
  record->leap = 0;
  record->precision = kPrecisionLog2;
  record->nsamples = 0;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  count.fetch_add(1, std::memory_order_relaxed);
  valid.store(1, std::memory_order_release);
}

bool NtpShmFeed::still_attached() {
  if (segment_ == nullptr) return false;
  // A segment removed while attached lives on, marked for destruction, but
  // the time service no longer finds it under the key.
  shmid_ds status{};
  if (::shmctl(id_, IPC_STAT, &status) != 0 || (status.shm_perm.mode & SHM_DEST) != 0) return false;
  try {
    check_trust(status);
  } catch (const Failure&) {
    detach();
    throw;
  }
  return true;
}

std::string NtpShmFeed::segment_text() const { return "the segment with key " + key_text(unit_); }

void NtpShmFeed::check_trust(const shmid_ds& status) const {
  namespace kind = ntp_shm_failure;
  const ipc_perm& perm = status.shm_perm;
  const std::string removal = "sudo ipcrm -M " + key_text(unit_);
  if (!trusted_owner(perm.uid) || !trusted_owner(perm.cuid)) {
    const std::string whose = perm.uid == perm.cuid
                                  ? "belongs to " + account_of(perm.uid)
                                  : "was made by " + account_of(perm.cuid) + " and belongs to " + account_of(perm.uid);
    throw Failure(describe() + ": " + segment_text() + " " + whose + " (mode " + mode_text(perm.mode) +
                      "), not to root, the time service or Tarvel's own user, so Tarvel writes no sample into it. "
                      "Remove it (" +
                      removal +
                      ") and restart the time service, which makes the segment itself; then let Tarvel's "
                      "group write to it, " +
                      trust_advice() + ".",
                  kind::kOtherOwner);
  }
  if ((perm.mode & 0002) != 0) {
    throw Failure(describe() + ": " + segment_text() + " of " + account_of(perm.uid) + " has mode " +
                      mode_text(perm.mode) +
                      ": every local user may write to it and so steer this computer's time, so Tarvel writes no "
                      "sample into it. For ntpd, add mode 1 to the line server 127.127.28." +
                      std::to_string(unit_) + " (chronyd: leave out perm=); then remove the segment (" + removal +
                      "), restart the time service and let Tarvel's group write to it, " + trust_advice() + ".",
                  kind::kOpenToAll);
  }
}

void NtpShmFeed::attach() {
  namespace kind = ntp_shm_failure;
  if (unit_ < 0 || unit_ > kLastUnit) {
    throw Failure(describe() + " does not exist: the units are numbered 0 to " + std::to_string(kLastUnit) +
                      ". Choose the unit of the line \"refclock SHM <unit>\" in chrony.conf "
                      "(for ntpd: server 127.127.28.<unit>).",
                  kind::kNoSuchUnit);
  }
  const key_t key = kKeyOfUnitZero + unit_;
  int id = ::shmget(key, sizeof(ShmTime), 0);
  if (id < 0 && errno == ENOENT) {
    // Not writable by anyone else: whoever writes here steers the time.
    id = ::shmget(key, sizeof(ShmTime), IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0 && errno == EEXIST) id = ::shmget(key, sizeof(ShmTime), 0);
  }
  shmid_ds status{};
  if (id >= 0 && ::shmctl(id, IPC_STAT, &status) == 0) check_trust(status);
  void* address = id < 0 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
  if (address != reinterpret_cast<void*>(-1)) {
    id_ = id;
    segment_ = address;
    return;
  }

  const int error = errno;
  const std::string segment = segment_text();
  if (error == EACCES || error == EPERM) {
    throw Failure(describe() + " refuses Tarvel, which runs as " + running_account() + ": " + segment +
                      " does not let that user read and write it (see ipcs -m). After each start of chronyd or "
                      "ntpd, let Tarvel's own group read and write it, " +
                      trust_advice() +
                      ". Never make it writable by everyone (perm=0666): any local user could then "
                      "steer this computer's time.",
                  kind::kRefused);
  }
  if (error == EINVAL) {
    throw Failure(describe() + ": " + segment +
                      " is smaller than an NTP shared memory record, so it belongs to "
                      "another program. Choose another unit, or remove the segment (ipcrm -M " +
                      key_text(unit_) + ") if nothing uses it.",
                  kind::kWrongSize);
  }
  throw Failure(describe() + ": " + segment + " could not be used: " + error_text(error) + ".", kind::kOther);
}

void NtpShmFeed::detach() {
  if (segment_ != nullptr) ::shmdt(segment_);
  segment_ = nullptr;
  id_ = -1;
}

}  // namespace tarvel
