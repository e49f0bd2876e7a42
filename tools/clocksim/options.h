#pragma once
// The command line of tarvel-clocksim.
#include <optional>
#include <string>
#include <vector>

#include "clocksim/schedule.h"

namespace tarvel::clocksim {

struct Options {
  // A serial device to use instead of a new pseudo-terminal.
  std::string device;
  // A symbolic link to create to the pseudo-terminal's device (removed at exit).
  std::string link;
  // A file whose bytes are sent instead of live frames.
  std::string replay;
  // Pieces a second; 0 means back to back at the pace of a 9600 baud line.
  double rate = 1.0;
  bool rate_given = false;
  // Stop after this many frames (pieces of a replay); none: run until stopped.
  std::optional<long> count;
  // Send the replay file again and again.
  bool loop = false;
  // Live frames with the date characters left blank.
  bool without_date = false;
  // Live frames: the characters go out at line speed and the first or the
  // last marks the second; none: the whole frame at once on the second.
  Mark mark = Mark::none;
  // How far the simulated clock runs ahead of the PC's clock (behind when
  // negative), at most a day either way.
  Nanos offset = 0;
  bool offset_given = false;
  // Send nothing until a line (or the end) arrives on standard input.
  bool hold = false;
  // With --rate line: each byte on its own, 1/960 s apart, as a UART without
  // a receive FIFO hands the characters on (the most wake-ups for Tarvel).
  bool bytewise = false;
  // After the last piece, keep the line open and go on decoding until stopped.
  bool keep_open = false;
  bool help = false;
  bool version = false;
};

// Throws std::invalid_argument with a message fit for the user.
Options parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tarvel::clocksim
