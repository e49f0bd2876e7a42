#pragma once
// What the timing keeps of the frames: how far the PC was from the master
// clock at each, the counts, the last clock update, and the state of the
// feeds to the system's time service. The timing subsystem fills it; the
// time quality view shows it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/instant.h"

namespace tarvel {

class TimeServiceFeed;

struct FrameRecord {
  ArrivalTime arrival;
  // The frame's instant plus the line delay, minus the arrival (true time
  // minus the PC's time); none when the frame names no instant.
  std::optional<Nanoseconds> offset;
  // It named the second after the frame before it.
  bool follows_previous = false;
  // No frame came in the second before it: the first after a start or a
  // gap, which had nothing to follow.
  bool after_gap = false;
  // A clock update set the PC's clock from it.
  bool clock_set = false;
};

struct ClockUpdateRecord {
  Nanoseconds when = 0;  // the PC's real time, before the update
  std::string result;    // "set, a step of +12.500 ms", or why not
};

struct FeedState {
  TimeServiceFeed* feed = nullptr;
  std::size_t samples_sent = 0;
  // The failure of the latest send that failed, while the feed fails.
  std::optional<std::string> failing;
  std::string last_failure;
  // The failure was told to the user, and the recovery is to be told too.
  bool failure_told = false;
};

struct TimingState {
  // The frames kept, oldest first.
  static constexpr std::size_t kFramesKept = 3600;
  std::deque<FrameRecord> frames;
  std::size_t frames_received = 0;
  // Complete frames that did not name the second after the frame before
  // them: the clock update and the feeds refused them.
  std::size_t frames_rejected = 0;
  // The first complete frames after a start or a gap, which had no frame
  // before them to follow: refused as well, and counted apart.
  std::size_t frames_after_gap = 0;
  // Carriage returns whose frame failed the frame test (blanks 13 and 14
  // characters before them).
  std::size_t frames_failed_test = 0;
  // When the latest complete frame arrived (monotonic), or when the program
  // started listening; and its real time, 0 before the first frame.
  Nanoseconds last_frame = 0;
  Nanoseconds last_frame_realtime = 0;
  // Bytes the serial port dropped, the oldest first, because more came in
  // than the program could take (a flood on the line).
  std::uint64_t bytes_dropped = 0;
  // Why no frame may be coming, as the link last found it; empty when all
  // seemed well.
  std::string link_problem;
  std::optional<ClockUpdateRecord> last_update;
  std::vector<FeedState> feeds;
  // Where the feeds are set, for a view that shows none running
  // ("ChronySocket or NtpShmUnit in the section [TimeService] ...").
  std::string where_feeds_are_set;
};

}  // namespace tarvel
