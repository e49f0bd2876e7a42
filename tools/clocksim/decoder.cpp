/*
 * Buffers received bytes in pending_ and, in decode, asks match_at_start whether the bytes at the
 * current position are a complete receiver frame, a complete relay message, the possible start of
 * one, or neither. A complete message becomes its line, plus a words line when enabled. A byte
 * that starts nothing moves to unknown_, which is reported before the next message or every 32
 * bytes. A possible match stops decoding and keeps the rest for the next feed, and idle gives up
 * held bytes one at a time.
 */
#include "clocksim/decoder.h"

#include <array>
#include <cstdio>
#include <utility>

#include "clocksim/bytes.h"
#include "clocksim/command_words.h"

namespace tarvel::clocksim {

namespace {

// Longest run of unknown bytes on one line; longer runs go on several lines.
constexpr std::size_t kUnknownLineBytes = 32;

// The tail begins with a zero byte, so its length 9 must be given explicitly; the relay message is
// 8 time bytes plus these 9.
constexpr std::string_view kRelayTail{"\0$VR-306K", 9};
constexpr std::size_t kRelayLength = 17;

enum class Verdict { complete, possible, none };

struct Match {
  Verdict verdict = Verdict::none;
  std::size_t length = 0;
  std::string line;
  std::string words;  // a receiver command's meaning
};

// A possible match has length 0 because decode stops on it and never advances by it.
Match possible() { return {Verdict::possible, 0, {}, {}}; }

// Each size check answers possible as soon as the data ends before the byte it needs, so a frame
// split across two feeds is held rather than rejected.
Match match_receiver(std::string_view data) {
  if (data[0] != '@') return {};
  if (data.size() < 2) return possible();
  if (data[1] != '@') return {};
  if (data.size() < 4) return possible();
  const std::string_view id = data.substr(2, 2);
  const auto n = payload_length(id);
  if (!n) return {};
  // Two "@" bytes, two id letters, the payload, one checksum byte and CR LF: for "Ab" with 3
  // payload bytes, total is 2 + 2 + 3 + 1 + 2 = 10.
  const std::size_t total = *n + 7;
  if (data.size() < total) return possible();
  if (data[total - 2] != '\r' || data[total - 1] != '\n') return {};

  // The checksum is the XOR of the id and payload bytes (indices 2 to 3 + n). A mismatch still
  // yields a complete match, so the frame is reported rather than split into unknown bytes.
  int sum = 0;
  for (std::size_t i = 2; i < 4 + *n; ++i) sum ^= byte_at(data, i);
  const int sent = byte_at(data, 4 + *n);
  std::string line = "receiver " + std::string(id);
  if (*n > 0) line += " " + hex(data.substr(4, *n));
  if (sent == sum) {
    line += " checksum ok";
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, " checksum bad (sent %02x, expected %02x)", sent, sum);
    line += buf;
  }
  return {Verdict::complete, total, std::move(line), receiver_command_words(id, data.substr(4, *n))};
}

// Only the tail bytes that have already arrived are compared. With 8 bytes or fewer the loop
// checks nothing and the result is possible, so the last bytes of any input stay held until more
// arrive or idle runs.
Match match_relay(std::string_view data) {
  for (std::size_t i = 8; i < kRelayLength && i < data.size(); ++i)
    if (data[i] != kRelayTail[i - 8]) return {};
  if (data.size() < kRelayLength) return possible();
  std::string line = "relay";
  char buf[16];
  // Each pair of time bytes prints as two decimal numbers: bytes 5 and 30 give " 05:30".
  for (std::size_t i = 0; i < 8; i += 2) {
    std::snprintf(buf, sizeof buf, " %02d:%02d", byte_at(data, i), byte_at(data, i + 1));
    line += buf;
  }
  return {Verdict::complete, kRelayLength, std::move(line), {}};
}

Match match_at_start(std::string_view data) {
  Match receiver = match_receiver(data);
  if (receiver.verdict == Verdict::complete) return receiver;
  Match relay = match_relay(data);
  if (relay.verdict == Verdict::complete) return relay;
  // Neither parser is complete here; the start is kept while either of them could still complete,
  // and is otherwise no message.
  if (receiver.verdict == Verdict::possible || relay.verdict == Verdict::possible) return possible();
  return {};
}

}  // namespace

std::optional<std::size_t> payload_length(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 14> kIds{{
      {"Ci", 1},
      {"Cg", 1},
      {"Aw", 1},
      {"Ax", 2},
      {"Ay", 4},
      {"Az", 4},
      {"Ab", 3},
      {"Ba", 1},
      {"Ea", 1},
      {"Gb", 10},
      {"Ha", 1},
      {"Gc", 1},
      {"Aa", 3},
      {"Ac", 4},
  }};
  for (const auto& [name, length] : kIds)
    if (name == id) return length;
  return std::nullopt;
}

void Decoder::flush_unknown(std::vector<std::string>& lines) {
  if (unknown_.empty()) return;
  lines.push_back("unknown " + hex(unknown_));
  unknown_.clear();
}

// Works by index and erases the consumed prefix once at the end, instead of shortening pending_
// for each message or byte.
void Decoder::decode(std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(start);
    Match m = match_at_start(rest);
    if (m.verdict == Verdict::possible) break;
    if (m.verdict == Verdict::complete) {
      flush_unknown(lines);
      lines.push_back(std::move(m.line));
      if (words_ == Words::on && !m.words.empty()) lines.push_back("  " + m.words);
      start += m.length;
      continue;
    }
    add_unknown(rest[0], lines);
    ++start;
  }
  pending_.erase(0, start);
}

// A run reaching kUnknownLineBytes is flushed at once, so no unknown line holds more than 32
// bytes.
void Decoder::add_unknown(char byte, std::vector<std::string>& lines) {
  unknown_.push_back(byte);
  if (unknown_.size() == kUnknownLineBytes) flush_unknown(lines);
}

std::vector<std::string> Decoder::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  pending_.append(bytes);
  decode(lines);
  return lines;
}

std::vector<std::string> Decoder::idle() {
  std::vector<std::string> lines;
  // The first held byte can no longer begin a message; a message may still
  // start after it, so decode the rest again.
  while (!pending_.empty()) {
    add_unknown(pending_[0], lines);
    pending_.erase(0, 1);
    decode(lines);
  }
  flush_unknown(lines);
  return lines;
}

}  // namespace tarvel::clocksim
