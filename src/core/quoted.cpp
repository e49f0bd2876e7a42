#include "core/quoted.h"

#include <cstdio>

#include "core/byte_string.h"

namespace tarvel {
namespace {

void append_escaped(std::string& out, int code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
  out += escaped;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, which
// begins with a byte of 0x80 or more, or 0 when there is none there (a stray
// byte, a Latin-1 letter, a sequence cut short, overlong or a surrogate).
std::size_t utf8_sequence_length(std::string_view text) {
  const int lead = byte_value(text[0]);
  std::size_t length = 0;
  int second_low = 0x80;
  int second_high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) second_low = 0xa0;   // not overlong
    if (lead == 0xed) second_high = 0x9f;  // not a surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) second_low = 0x90;   // not overlong
    if (lead == 0xf4) second_high = 0x8f;  // not beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const int low = k == 1 ? second_low : 0x80;
    const int high = k == 1 ? second_high : 0xbf;
    const int code = byte_value(text[k]);
    if (code < low || code > high) return 0;
  }
  return length;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const int code = byte_value(text[i]);
    if (code == '\\') {
      out += "\\\\";
    } else if (code < 32 || code == 127) {
      append_escaped(out, code);
    } else if (code < 128) {
      out.push_back(text[i]);
    } else if (const std::size_t length = utf8_sequence_length(text.substr(i)); length == 0) {
      append_escaped(out, code);
    } else {
      // U+0080 to U+009F, the 8-bit controls written as UTF-8, steer some
      // terminals as their single bytes do.
      const bool control = code == 0xc2 && byte_value(text[i + 1]) < 0xa0;
      for (std::size_t k = 0; k < length; ++k) {
        if (control) append_escaped(out, byte_value(text[i + k]));
        else out.push_back(text[i + k]);
      }
      i += length;
      continue;
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace tarvel
