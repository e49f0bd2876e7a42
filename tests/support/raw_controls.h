#pragma once
// Whether a message holds a control character as it came: what came from
// outside (a frame, a settings file, a path) must reach a terminal, the
// journal or the tray with its control characters made visible.
#include <cstddef>
#include <string_view>

namespace tarvel::testing {

// A byte below 0x20 or DEL; a byte that is no part of well-formed UTF-8 (an
// 8-bit control such as 0x9b alone); or U+0080 to U+009F written in UTF-8.
inline bool holds_raw_control(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte < 0x80) {
      ++k;
      continue;
    }
    const std::size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                               : byte >= 0xe0 && byte <= 0xef ? 3
                               : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || k + length > text.size()) return true;
    char32_t point = byte & (length == 2 ? 0x1f : length == 3 ? 0x0f : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[k + i]);
      if ((next & 0xc0) != 0x80) return true;
      point = (point << 6) | (next & 0x3f);
    }
    if (point < 0xa0) return true;
    k += length;
  }
  return false;
}

}  // namespace tarvel::testing
