#pragma once
// The simulator's loop: sends pieces on time, decodes what comes back, and
// waits in between (never spins). Ends on SIGINT/SIGTERM, and, unless told
// to keep the line open, after --count pieces or when a replay is through.
#include <optional>
#include <string>

#include "clocksim/decoder.h"
#include "clocksim/frame_pacer.h"
#include "clocksim/line_device.h"
#include "clocksim/options.h"
#include "clocksim/piece_source.h"

namespace tarvel::clocksim {

// Blocks SIGINT and SIGTERM and installs their handler; the loop unblocks them
// only while it waits.
void block_stop_signals();

class Simulator {
 public:
  Simulator(LineDevice& line, PieceSource& source, const Options& options);
  // 0 when stopped or done, 1 when the line failed.
  int run();

 private:
  void restart_schedule();
  void finish();
  // Seconds until something is due: a piece, the quiet-line report, a look
  // at whether the other side took the last piece.
  double time_to_wait();
  // After the last piece: the other side took everything, or waited long enough.
  bool all_taken() const;
  // Waits, then reads, writes and takes the go-ahead. False when the line is gone.
  bool wait_and_take(double wait);
  // The instant of a live character due too soon for a wait in ppoll(),
  // which may end a millisecond late.
  std::optional<Nanos> character_due_soon();
  // Notes whether anyone holds the line open; sending stops while nobody does.
  void look_for_peer();
  void send_when_due();
  void send_live_when_due();
  bool read_line();
  void write_pending();
  void send_piece(const std::string& piece);
  void print(const std::vector<std::string>& lines);

  LineDevice& line_;
  PieceSource& source_;
  const Options& options_;
  Decoder decoder_{Decoder::Words::on};
  // Live frames at the default rate go out by the seconds of the PC's clock;
  // everything else is paced by the monotonic clock.
  std::optional<FramePacer> pacer_;
  bool holding_;
  bool done_;
  bool listening_ = false;
  double next_due_ = 0;    // monotonic seconds
  double last_input_ = 0;  // monotonic seconds
  double linger_from_ = 0;
  double linger_until_ = 0;
  std::string out_;   // accepted for sending, not yet taken by the line
  std::string rest_;  // --bytewise: the rest of the current piece
  long sent_ = 0;
  bool dropping_told_ = false;
};

}  // namespace tarvel::clocksim
