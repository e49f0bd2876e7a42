#pragma once
// Decodes what Tarvel sends to the master clock, one line per message:
//
//   receiver command frame  "@@", two-letter id, payload, XOR checksum, CR LF
//                           -> "receiver Ab ff 05 00 checksum ok"
//                              "  time zone -5:00"   (with words on)
//   relay closure message   8 time bytes, 0, "$VR-306K" (17 bytes)
//                           -> "relay 05:30 00:00 59:59 12:07"
//   anything else           -> "unknown 41 42"
//
// A command frame's length follows from its id alone: payload and checksum
// bytes may be 13, 10 or 64, so frames are never cut at a CR LF or an "@@".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::clocksim {

// Payload bytes of a receiver command id ("Ci" -> 1), or nothing for an id
// not in use.
std::optional<std::size_t> payload_length(std::string_view id);

class Decoder {
 public:
  // With words on, a receiver command's line is followed by one that says what
  // the command means, indented by two blanks. The first line stays as it
  // was, for whoever reads the bytes from it.
  enum class Words { off, on };
  explicit Decoder(Words words = Words::off) : words_(words) {}

  // Takes the next received bytes; returns the lines of every message decided
  // by them. Bytes that may still begin a message are kept for the next call.
  std::vector<std::string> feed(std::string_view bytes);

  // The line has gone quiet (or the input ended): whatever is held can no
  // longer become a message and is reported as unknown.
  std::vector<std::string> idle();

  // True while bytes are held back for a later call.
  bool holding() const { return !pending_.empty() || !unknown_.empty(); }

 private:
  void decode(std::vector<std::string>& lines);
  void add_unknown(char byte, std::vector<std::string>& lines);
  void flush_unknown(std::vector<std::string>& lines);

  Words words_;
  std::string pending_;  // not yet decided
  std::string unknown_;  // decided to be no message, not yet reported
};

}  // namespace tarvel::clocksim
