/*
 * Turns the command-line arguments into Options. parse_options walks the arguments once, and each
 * option sets its field; options that need a value take the next argument through the value lambda
 * and a helper parser. Combinations are checked only after every argument is read, so the order of
 * options does not matter. Every error is a std::invalid_argument whose message names the option
 * and the bad text. kUsage is the help text.
 */
#include "clocksim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace tarvel::clocksim {

const char* const kUsage =
    "usage: tarvel-clocksim [--device PATH | --link PATH] [--replay FILE [--loop]]\n"
    "                       [--rate N|line] [--count N] [--no-date] [--hold] [--keep-open]\n"
    "                       [--bytewise] [--mark start|end] [--offset-ms X]\n"
    "       tarvel-clocksim --help | --version\n"
    "\n"
    "A simulated GPS master clock. Without --device it opens a pseudo-terminal and\n"
    "prints \"device <path>\" on its first line. It sends one 23-character time frame\n"
    "a second from this PC's local time, written whole on the second (--mark and\n"
    "--offset-ms choose other instants), or the pieces of a replay file (each\n"
    "piece ends at a carriage return), and prints one line for each message it\n"
    "receives: \"receiver ...\", \"relay ...\" or \"unknown <hex>\".\n"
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
    "  --mark start|end\n"
    "                  live frames go out character by character at the pace of\n"
    "                  a 9600 baud line (960 a second, each written when its stop\n"
    "                  bit would end) and mark the second they name: \"start\",\n"
    "                  the first start bit begins on it (the CR is complete\n"
    "                  23.958 ms later); \"end\", the CR is complete on it.\n"
    "                  Without --mark each frame is written whole on the second.\n"
    "  --offset-ms X   the simulated clock runs X milliseconds ahead of this PC's\n"
    "                  clock (behind when X is negative): the frame naming second\n"
    "                  T goes out when this PC's clock reads T - X. A decimal\n"
    "                  number, to the nanosecond, at most 86400000 (a day) either\n"
    "                  way; for live frames on the second, with or without --mark\n"
    "  --hold          send nothing until a line arrives on standard input\n"
    "  --keep-open     after the last frame or piece, keep the line open and go on\n"
    "                  decoding until stopped\n"
    "  --help          show this help and end\n"
    "  --version       show the version and end\n"
    "\n"
    "It never sets this PC's clock. SIGINT or SIGTERM end it.\n";

namespace {

// "line" maps to 0.0, which no numeric rate can give because numbers must be above 0. Empty text,
// trailing characters, overflow, infinity, NaN and values outside (0, 1000] are rejected.
double parse_rate(const std::string& text) {
  if (text == "line") return 0.0;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 || value > 1000)
    throw std::invalid_argument("--rate takes a number of pieces a second (above 0, at most 1000) or \"line\", not \"" +
                                text + "\"");
  return value;
}

Mark parse_mark(const std::string& text) {
  if (text == "start") return Mark::start;
  if (text == "end") return Mark::end;
  throw std::invalid_argument("--mark takes \"start\" or \"end\", not \"" + text + "\"");
}

// Milliseconds as a decimal number, taken exactly to the nanosecond.
Nanos parse_offset(const std::string& text) {
  // A day either way covers every offset worth simulating (a receiver's ±400
  // ms, a wrong time zone, a wrong date); the frames name the same seconds
  // again beyond it.
  constexpr Nanos kMost = 86'400'000LL * 1'000'000;
  // regex_match must cover the whole text: an optional sign, 1 to 9 integer digits and at most 6
  // decimals. This allows no exponent and no bare ".5".
  static const std::regex kDecimal(R"(([+-]?)(\d{1,9})(?:\.(\d{1,6}))?)");
  std::smatch m;
  if (std::regex_match(text, m, kDecimal)) {
    std::string fraction = m[3].str();
    // Padding the decimals to six digits makes them nanoseconds: "-12.5" gives 12 * 1000000 +
    // 500000 = 12500000, which is returned as -12500000.
    fraction.resize(6, '0');
    // Nine digits times 1000000 is at most about 10^15, so the product fits in a long long before
    // the limit is checked.
    const Nanos size = std::stoll(m[2].str()) * 1'000'000 + std::stoll(fraction);
    // The limit applies to the magnitude before the sign, so -86400000 is accepted just like
    // +86400000.
    if (size <= kMost) return m[1] == "-" ? -size : size;
  }
  throw std::invalid_argument(
      "--offset-ms takes milliseconds as a decimal number with at most six decimals, "
      "at most 86400000 (a day) either way, such as 5 or -12.5, not \"" +
      text + "\"");
}

// Zero is accepted; negative numbers, trailing text and values beyond long are rejected.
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
    // Advancing i here keeps the value from being read as an option. A missing value is reported
    // with the option's name.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--device") options.device = value();
    else if (arg == "--link") options.link = value();
    else if (arg == "--replay") options.replay = value();
    else if (arg == "--rate") {
      options.rate = parse_rate(value());
      // Records that --rate was given, so an explicit rate can be told from the default:
      // --bytewise needs an explicit "line", and --mark or --offset-ms reject any --rate.
      options.rate_given = true;
    } else if (arg == "--count") options.count = parse_count(value());
    else if (arg == "--loop") options.loop = true;
    else if (arg == "--no-date") options.without_date = true;
    else if (arg == "--mark") options.mark = parse_mark(value());
    else if (arg == "--offset-ms") {
      options.offset = parse_offset(value());
      // Needed because 0 is a valid offset and cannot show whether the option was given.
      options.offset_given = true;
    } else if (arg == "--hold") options.hold = true;
    else if (arg == "--keep-open") options.keep_open = true;
    else if (arg == "--bytewise") options.bytewise = true;
    else if (arg == "--help" || arg == "-h") options.help = true;
    else if (arg == "--version") options.version = true;
    else throw std::invalid_argument("unknown option \"" + arg + "\"");
  }
  if (!options.device.empty() && !options.link.empty())
    throw std::invalid_argument("--link is for the pseudo-terminal; it cannot go with --device");
  // A rate of 0.0 means "line" only when --rate was given; otherwise it is just the default value.
  if (options.bytewise && !(options.rate_given && options.rate == 0.0))
    throw std::invalid_argument("--bytewise goes with --rate line");
  if (options.loop && options.replay.empty()) throw std::invalid_argument("--loop needs --replay");
  if (options.without_date && !options.replay.empty())
    throw std::invalid_argument("--no-date is for live frames; a replay sends the file as it is");
  // --mark and --offset-ms are subject to the same two checks, and pairing each with its name lets
  // one loop report the right option.
  for (const auto& [given, name] :
       {std::pair{options.mark != Mark::none, "--mark"}, std::pair{options.offset_given, "--offset-ms"}}) {
    if (!given) continue;
    if (!options.replay.empty())
      throw std::invalid_argument(std::string(name) + " is for live frames; a replay sends the file as it is");
    if (options.rate_given)
      throw std::invalid_argument(std::string(name) +
                                  " is for live frames on the second of the clock; it cannot go with --rate");
  }
  return options;
}

}  // namespace tarvel::clocksim
