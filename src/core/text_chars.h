#pragma once
// Character classes of the 8-bit texts, the same whatever the locale.
namespace tarvel {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace tarvel
