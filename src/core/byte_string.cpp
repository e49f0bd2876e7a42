/*
 * Each byte becomes two uppercase hex digits, high nibble first, spaced singly; empty input gives
 * empty text.
 */
#include "core/byte_string.h"

namespace tarvel {

std::string to_hex(const ByteString& data) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 3);
  for (char c : data) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[byte_value(c) >> 4]);
    out.push_back(digits[byte_value(c) & 0xF]);
  }
  return out;
}

}  // namespace tarvel
