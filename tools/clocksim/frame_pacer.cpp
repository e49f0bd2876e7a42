#include "clocksim/frame_pacer.h"

namespace tarvel::clocksim {

namespace {

// Between two frames the next character is due less than a second ahead.
constexpr Nanos kMostAhead = kNanosPerSecond + kNanosPerSecond / 10;
// A character this late is still sent; later ones are skipped.
constexpr Nanos kMostBehind = kNanosPerSecond / 2;

}  // namespace

void FramePacer::plan(std::time_t second) {
  second_ = second;
  // A live source always has a frame.
  frame_ = source_.next(second).value_or(std::string());
  due_ = character_due_times(second, mark_, offset_, frame_.size());
  next_ = 0;
}

void FramePacer::restart(Nanos now) { plan(first_frame_second(now, mark_, offset_, kFrameLength)); }

Nanos FramePacer::next_due(Nanos now) {
  if (next_ >= due_.size() || due_[next_] - now > kMostAhead || now - due_[next_] > kMostBehind) restart(now);
  return due_[next_];
}

FramePacer::Due FramePacer::take(Nanos now) {
  if (now < next_due(now)) return {};
  const std::size_t count = mark_ == Mark::none ? frame_.size() - next_ : 1;
  Due due{frame_.substr(next_, count), false};
  next_ += count;
  if (next_ == frame_.size()) {
    due.ends_frame = true;
    plan(second_ + 1);
  }
  return due;
}

}  // namespace tarvel::clocksim
