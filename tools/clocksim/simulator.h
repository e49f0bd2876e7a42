#pragma once
// The simulator's loop: sends pieces on time, decodes what comes back, and
// waits in between (never spins). Ends on SIGINT/SIGTERM, after --count
// pieces, or when a replay is through.
#include <string>

#include "clocksim/decoder.h"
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
  bool read_line();
  void write_pending();
  void send_piece(const std::string& piece);
  void print(const std::vector<std::string>& lines);

  LineDevice& line_;
  PieceSource& source_;
  const Options& options_;
  Decoder decoder_;
  std::string out_;  // accepted for sending, not yet taken by the line
  std::string rest_;  // --bytewise: the rest of the current piece
  long sent_ = 0;
  bool dropping_told_ = false;
};

}  // namespace tarvel::clocksim
