#include "core/quoted.h"

#include <cstdio>

#include "core/byte_string.h"
#include "core/utf8.h"

namespace tarvel {
namespace {

void append_escaped(std::string& out, int code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
  out += escaped;
}

}  // namespace

std::string visible(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const int code = byte_value(text[i]);
    if (code == '\\') {
      out += "\\\\";
    } else if (code < 32 || code == 127) {
      append_escaped(out, code);
    } else if (code < 128) {
      out.push_back(text[i]);
    } else if (char32_t point = 0; const std::size_t length = utf8_sequence_at(text, i, point)) {
      // U+0080 to U+009F, the 8-bit controls written as UTF-8, steer some
      // terminals as their single bytes do.
      const bool control = point < 0xa0;
      for (std::size_t k = 0; k < length; ++k) {
        if (control) append_escaped(out, byte_value(text[i + k]));
        else out.push_back(text[i + k]);
      }
      i += length;
      continue;
    } else {
      append_escaped(out, code);
    }
    ++i;
  }
  return out;
}

std::string quoted(std::string_view text) {
  // Appended in place: gcc 12 at -O3 warns of an overlap (a false alarm,
  // -Wrestrict) in "\"" + visible(text).
  std::string out(1, '"');
  out += visible(text);
  out += '"';
  return out;
}

std::string quoted_latin1(std::string_view text) { return quoted(utf8_of_latin1(text)); }

}  // namespace tarvel
