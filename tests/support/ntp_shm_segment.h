#pragma once
// NTP shared memory segments for tests, on units that nothing else uses: the
// time service's segments live under fixed keys (0x4e545030 + unit), shared
// by the whole machine, so a test takes a high unit that is free and removes
// only the segments it made.
#include <sys/types.h>

#include <cstddef>

namespace tarvel::testing {

// Written out here rather than taken from the feed, so that a wrong key in
// the feed shows.
constexpr key_t kNtpShmKeyOfUnitZero = 0x4e545030;
// The size of the record on 64-bit Linux.
constexpr std::size_t kNtpShmRecordSize = 96;

// A unit from 128 to 255 with no segment right now.
int free_ntp_shm_unit();

// Removes the segment of `unit` (one the test had the feed make).
void remove_ntp_shm_segment(int unit);

// A segment made here for a free unit, mode `mode`, attached for reading and
// writing, removed at the end.
class NtpShmSegment {
 public:
  explicit NtpShmSegment(int mode = 0600, std::size_t size = kNtpShmRecordSize);
  ~NtpShmSegment();
  NtpShmSegment(const NtpShmSegment&) = delete;
  NtpShmSegment& operator=(const NtpShmSegment&) = delete;

  int unit() const { return unit_; }
  int id() const { return id_; }
  unsigned char* bytes() const { return bytes_; }

 private:
  int unit_ = -1;
  int id_ = -1;
  unsigned char* bytes_ = nullptr;
};

}  // namespace tarvel::testing
