#pragma once
// The time service fed through the NTP shared memory reference clock, which
// chronyd ("refclock SHM <unit>") and ntpd (127.127.28.<unit>) both read: a
// SysV shared memory segment with key 0x4e545030 + unit holding the latest
// sample, which the time service polls.
//
// The segment is used when it exists (the time service makes it when it
// starts), else it is made here, readable and writable by Tarvel's user only.
// Each send first checks that the segment it holds is still the one under
// the key (someone may have removed it) and attaches anew when not. A
// segment is written only while it is owned and was made by root, the time
// service's user or Tarvel's own, and others may not write to it: whoever
// may write to it steers this computer's time.
#include <sys/shm.h>

#include <string>

#include "core/io/time_service.h"

namespace tarvel {

// The kinds of the Failures that NtpShmFeed::send throws.
namespace ntp_shm_failure {
inline constexpr char kNoSuchUnit[] = "no such unit";
inline constexpr char kRefused[] = "refused";              // the segment is not Tarvel's to write
inline constexpr char kWrongSize[] = "segment too small";  // the key is used by something else
inline constexpr char kOtherOwner[] = "segment of another user";
inline constexpr char kOpenToAll[] = "segment writable by others";
inline constexpr char kOther[] = "shared memory failed";
}  // namespace ntp_shm_failure

class NtpShmFeed : public TimeServiceFeed {
 public:
  // Units run from 0 to 255; any other number fails at send.
  explicit NtpShmFeed(int unit);
  ~NtpShmFeed() override;
  NtpShmFeed(const NtpShmFeed&) = delete;
  NtpShmFeed& operator=(const NtpShmFeed&) = delete;

  void send(const TimeSample& sample) override;
  std::string describe() const override;

 private:
  void attach();
  void detach();
  // Whether the segment held is still the one under the key; throws when
  // it may no longer be written.
  bool still_attached();
  // Throws when a segment of this status is not to be written.
  void check_trust(const shmid_ds& status) const;
  std::string segment_text() const;

  int unit_;
  int id_ = -1;
  void* segment_ = nullptr;
};

}  // namespace tarvel
