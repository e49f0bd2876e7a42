/*
 * Decodes UTF-8 one sequence at a time, and every other function walks a text through
 * utf8_sequence_at. Bad bytes are replaced with U+FFFD, converted to "?", or make the whole text
 * be read as Latin-1.
 */
#include "core/utf8.h"

#include <cstdint>

namespace tarvel {

std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& code) {
  const auto c = static_cast<std::uint8_t>(text[pos]);
  std::size_t extra = 0;
  // ASCII is one byte and always valid.
  if (c < 0x80) {
    code = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    code = c & 0x07;
  } else {
    return 0;
  }
  for (std::size_t j = 1; j <= extra; ++j) {
    // A sequence cut short by the end of the text is invalid.
    if (pos + j >= text.size()) return 0;
    const auto d = static_cast<std::uint8_t>(text[pos + j]);
    if ((d & 0xC0) != 0x80) return 0;
    code = (code << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  static const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms are rejected here: C0 80 decodes to 0, which is below smallest[1] = 0x80, so it
  // returns 0. A lead byte of F5 to F7 passes the pattern check but exceeds 0x10FFFF.
  if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return extra + 1;
}

bool is_valid_utf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t length = utf8_sequence_at(text, k, code);
    if (length == 0) return false;
    k += length;
  }
  return true;
}

namespace {

// Calls `each` with every UTF-8 sequence of the text and its code point, and
// with each byte that starts none and 0 for its length.
template <typename Each>
void for_each_sequence(std::string_view text, Each each) {
  char32_t code = 0;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t length = utf8_sequence_at(text, k, code);
    // An invalid byte is passed as a one-byte slice with code 0 and length 0, and the walk moves
    // on by one byte.
    each(text.substr(k, length == 0 ? 1 : length), length == 0 ? 0 : code, length);
    k += length == 0 ? 1 : length;
  }
}

}  // namespace

std::string valid_utf8_of(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for_each_sequence(text, [&](std::string_view bytes, char32_t, std::size_t length) {
    // These are the three bytes of U+FFFD in UTF-8.
    if (length == 0) valid += "\xEF\xBF\xBD";
    else valid.append(bytes);
  });
  return valid;
}

std::string utf8_of_latin1(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x80) {
      utf8.push_back(c);
    } else {
      // Each byte of 0x80 and above becomes two bytes: 0xE9 turns into C3 A9.
      utf8.push_back(static_cast<char>(0xC0 | code >> 6));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return utf8;
}

std::string latin1_of_utf8(std::string_view text) {
  std::string latin1;
  latin1.reserve(text.size());
  for_each_sequence(text, [&](std::string_view, char32_t code, std::size_t length) {
    // Code points up to U+00FF map back to one byte; anything else, and any invalid byte, becomes
    // "?".
    latin1.push_back(length != 0 && code <= 0xFF ? static_cast<char>(code) : '?');
  });
  return latin1;
}

std::string message_utf8(std::string_view text) {
  // A single stray byte makes the whole text be read as Latin-1: "18\xe9" becomes "18é".
  return is_valid_utf8(text) ? std::string(text) : utf8_of_latin1(text);
}

}  // namespace tarvel
