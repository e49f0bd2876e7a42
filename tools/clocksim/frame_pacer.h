#pragma once
// Live frames on the PC's clock: plans each frame's characters by the
// schedule and hands them out as they fall due. The time is passed in, so
// that the pacing can be driven without a clock.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "clocksim/piece_source.h"
#include "clocksim/schedule.h"

namespace tarvel::clocksim {

class FramePacer {
 public:
  FramePacer(PieceSource& source, Mark mark, Nanos offset) : source_(source), mark_(mark), offset_(offset) {}

  // Starts afresh: a frame begun is dropped, the next is the first whose first
  // character is due at `now` or later.
  void restart(Nanos now);

  // When the next character is due. If the PC's clock was stepped, or this
  // process stood still, so that it is due more than a second ahead or half
  // a second behind, the pacing starts afresh from `now`.
  Nanos next_due(Nanos now);

  struct Due {
    std::string characters;  // "" while nothing is due
    bool ends_frame = false;
  };
  // What is due at `now`: the next character when the frame marks the
  // second with its characters (each goes out on its own), otherwise the
  // whole frame.
  Due take(Nanos now);

 private:
  void plan(std::time_t second);

  PieceSource& source_;
  const Mark mark_;
  const Nanos offset_;
  std::time_t second_ = 0;  // named by the frame planned or on its way
  std::string frame_;
  std::vector<Nanos> due_;
  std::size_t next_ = 0;  // the frame's next character
};

}  // namespace tarvel::clocksim
