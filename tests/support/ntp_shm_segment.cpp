/*
 * Finds free units or makes System V shared memory segments under the NTP keys of units 128 to
 * 255. Both searches start at a unit taken from the process id and wrap around the range once.
 * NtpShmSegment owns the segment it makes: it creates it exclusively and attaches it, then at
 * destruction detaches it and removes it.
 */
#include "support/ntp_shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvel::testing {
namespace {

constexpr int kFirstUnit = 128;
constexpr int kUnits = 128;

// Tests running at the same time start their search at different units.
int first_unit_to_try() { return kFirstUnit + static_cast<int>(::getpid() % kUnits); }

// 255 wraps back to 128.
int next_unit(int unit) { return unit == kFirstUnit + kUnits - 1 ? kFirstUnit : unit + 1; }

}  // namespace

int free_ntp_shm_unit() {
  int unit = first_unit_to_try();
  for (int tried = 0; tried < kUnits; ++tried, unit = next_unit(unit)) {
    // With size 0 and no flags, shmget only looks the key up; only ENOENT means free, and any
    // other error counts the unit as taken.
    if (::shmget(kNtpShmKeyOfUnitZero + unit, 0, 0) < 0 && errno == ENOENT) return unit;
  }
  throw std::runtime_error("every NTP shared memory unit from 128 to 255 is in use");
}

void remove_ntp_shm_segment(int unit) {
  const int id = ::shmget(kNtpShmKeyOfUnitZero + unit, 0, 0);
  // IPC_RMID marks the segment for removal; it goes once the last process detaches.
  if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
}

NtpShmSegment::NtpShmSegment(int mode, std::size_t size) {
  // Made with IPC_EXCL: a unit taken meanwhile by anyone else is skipped.
  int unit = first_unit_to_try();
  for (int tried = 0; tried < kUnits && id_ < 0; ++tried, unit = next_unit(unit)) {
    // The low nine bits of `mode` become the segment's permissions.
    id_ = ::shmget(kNtpShmKeyOfUnitZero + unit, size, IPC_CREAT | IPC_EXCL | mode);
    if (id_ >= 0) unit_ = unit;
  }
  if (id_ < 0)
    throw std::runtime_error(std::string("no NTP shared memory unit could be made: ") + std::strerror(errno));
  void* address = ::shmat(id_, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    ::shmctl(id_, IPC_RMID, nullptr);
    throw std::runtime_error(std::string("shmat failed: ") + std::strerror(errno));
  }
  bytes_ = static_cast<unsigned char*>(address);
}

NtpShmSegment::~NtpShmSegment() {
  ::shmdt(bytes_);
  ::shmctl(id_, IPC_RMID, nullptr);
}

}  // namespace tarvel::testing
