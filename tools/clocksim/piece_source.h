#pragma once
// What the simulator sends next: a live frame from the PC's local time, or
// the next piece of a replay file.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "clocksim/frame_builder.h"

namespace tarvel::clocksim {

class PieceSource {
 public:
  // Live frames.
  explicit PieceSource(FrameOptions options) : frame_options_(std::move(options)) {}
  // The pieces of a replay file (read whole). Throws std::runtime_error.
  static PieceSource from_file(const std::string& path, bool loop);

  bool live() const { return live_; }
  // The piece for the second `now` (live frames), or the next replay piece;
  // nothing once a replay without loop is through.
  std::optional<std::string> next(std::time_t now);

 private:
  PieceSource() = default;
  bool live_ = true;
  FrameOptions frame_options_;
  std::vector<std::string> pieces_;
  std::size_t next_piece_ = 0;
  bool loop_ = false;
};

}  // namespace tarvel::clocksim
