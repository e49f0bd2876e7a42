#pragma once
// What the timing keeps of the frames: how far the PC was from the master
// clock at each, the counts, the last clock update, and the state of the
// feeds to the system's time service. The timing subsystem fills it from
// what the link hands it (ControlPanel::on_complete_frame and the others);
// the time quality view shows it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/complete_frame.h"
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
  // It had no frame before it to follow (CompleteFrame::after_gap).
  bool after_gap = false;
  // A clock update set the PC's clock from it.
  bool clock_set = false;
};

struct FeedState {
  TimeServiceFeed* feed = nullptr;
  std::size_t samples_sent = 0;
  // The failure of the latest send that failed, while the feed fails, and
  // its kind.
  std::optional<std::string> failing;
  std::string failing_kind;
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
  // Complete frames with no frame before them, the first after a start, a
  // port change, a recovery of the port or a gap of kGapBetweenFrames: not
  // used, and not counted among the rejected.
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
