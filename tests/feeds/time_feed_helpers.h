#pragma once
// Small helpers shared by the tests of the feeds to the time service.
#include <cstddef>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "core/failure.h"
#include "core/io/time_service.h"

namespace tarvel::testing {

inline TimeSample sample_at(time_t seconds, long nanoseconds, double offset) {
  TimeSample sample;
  sample.arrival.tv_sec = seconds;
  sample.arrival.tv_nsec = nanoseconds;
  sample.offset_seconds = offset;
  return sample;
}

// The value of type T at byte `at` of a message or record, decoded here
// from the documented layout rather than through the feed's own structures.
template <typename T>
T field_at(const unsigned char* bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

// The Failure that send threw, or nothing when it sent.
inline std::optional<Failure> failure_of(TimeServiceFeed& feed, const TimeSample& sample) {
  try {
    feed.send(sample);
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// What a send in another process did, as text for the parent: "sent", or
// the Failure's kind, a line break and its description.
inline std::string send_and_tell(TimeServiceFeed& feed, const TimeSample& sample) {
  const auto failure = failure_of(feed, sample);
  return failure ? failure->kind() + "\n" + failure->description() : std::string("sent");
}

inline std::string kind_told(const std::string& told) { return told.substr(0, told.find('\n')); }

// A permission on the socket or segment (owned by root, its group the
// other user's own when `group_of_sender`), and the kind of the Failure an
// unprivileged sender meets, or nullptr when its sample gets through.
struct PermissionCase {
  const char* name;
  unsigned mode;
  bool group_of_sender;
  const char* refused;
};

inline void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

}  // namespace tarvel::testing
