/*
 * Supplies what the simulator sends next: a live frame built for the given second, or the replay
 * file's pieces in order, starting over when looping.
 */
#include "clocksim/piece_source.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarvel::clocksim {

PieceSource PieceSource::from_file(const std::string& path, bool loop) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the replay file " + path);
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PieceSource source;
  source.live_ = false;
  source.loop_ = loop;
  source.pieces_ = split_after_carriage_returns(data);
  // Rejecting an empty file keeps next() from reading an empty list after it wraps back to the
  // first piece.
  if (source.pieces_.empty()) throw std::runtime_error("the replay file " + path + " is empty");
  return source;
}

std::optional<std::string> PieceSource::next(std::time_t now) {
  if (live_) return build_time_frame_at(now, frame_options_);
  if (next_piece_ == pieces_.size()) {
    if (!loop_) return std::nullopt;
    next_piece_ = 0;
  }
  return pieces_[next_piece_++];
}

}  // namespace tarvel::clocksim
