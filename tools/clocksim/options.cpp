#include "clocksim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tarvel::clocksim {

const char* const kUsage =
    "usage: tarvel-clocksim [--device PATH | --link PATH] [--replay FILE [--loop]]\n"
    "                       [--rate N|line] [--count N] [--no-date] [--hold] [--keep-open]\n"
    "                       [--bytewise]\n"
    "\n"
    "A simulated GPS master clock. Without --device it opens a pseudo-terminal and\n"
    "prints \"device <path>\" on its first line. It sends one 23-character time frame\n"
    "a second from this PC's local time, on the second, or the pieces of a replay\n"
    "file (each piece ends at a carriage return), and prints one line for each\n"
    "message it receives: \"receiver ...\", \"relay ...\" or \"unknown <hex>\".\n"
    "A receiver command's line is followed by one indented by two blanks that\n"
    "says what the command means, such as \"  time zone -5:00\".\n"
    "Like a serial port that nobody has open, a pseudo-terminal that nobody has\n"
    "open keeps nothing: frames go out only while someone holds it open.\n"
    "\n"
    "  --device PATH   use a serial device (set to 9600 baud, 8N1, raw)\n"
    "  --link PATH     also make PATH a symbolic link to the pseudo-terminal\n"
    "  --replay FILE   send the bytes of FILE instead of live frames\n"
    "  --loop          send the replay file again and again\n"
    "  --rate N        pieces a second (default 1); \"line\": back to back at 960\n"
    "                  characters a second, as a 9600 baud line carries them\n"
    "  --bytewise      with --rate line: write each character on its own, 1/960 s\n"
    "                  apart, as a UART without receive FIFO delivers them\n"
    "  --count N       stop after N frames or pieces\n"
    "  --no-date       live frames without date (blank date characters)\n"
    "  --hold          send nothing until a line arrives on standard input\n"
    "  --keep-open     after the last frame or piece, keep the line open and go on\n"
    "                  decoding until stopped\n"
    "\n"
    "It never sets this PC's clock. SIGINT or SIGTERM end it.\n";

namespace {

double parse_rate(const std::string& text) {
  if (text == "line") return 0.0;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 ||
      value > 1000)
    throw std::invalid_argument("--rate takes a number of pieces a second (above 0, at most 1000) or \"line\", not \"" + text + "\"");
  return value;
}

long parse_count(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0)
    throw std::invalid_argument("--count takes a whole number of frames, not \"" + text + "\"");
  return value;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--device") options.device = value();
    else if (arg == "--link") options.link = value();
    else if (arg == "--replay") options.replay = value();
    else if (arg == "--rate") { options.rate = parse_rate(value()); options.rate_given = true; }
    else if (arg == "--count") options.count = parse_count(value());
    else if (arg == "--loop") options.loop = true;
    else if (arg == "--no-date") options.without_date = true;
    else if (arg == "--hold") options.hold = true;
    else if (arg == "--keep-open") options.keep_open = true;
    else if (arg == "--bytewise") options.bytewise = true;
    else if (arg == "--help" || arg == "-h") options.help = true;
    else throw std::invalid_argument("unknown option \"" + arg + "\"");
  }
  if (!options.device.empty() && !options.link.empty())
    throw std::invalid_argument("--link is for the pseudo-terminal; it cannot go with --device");
  if (options.bytewise && !(options.rate_given && options.rate == 0.0))
    throw std::invalid_argument("--bytewise goes with --rate line");
  if (options.loop && options.replay.empty())
    throw std::invalid_argument("--loop needs --replay");
  if (options.without_date && !options.replay.empty())
    throw std::invalid_argument("--no-date is for live frames; a replay sends the file as it is");
  return options;
}

}  // namespace tarvel::clocksim
