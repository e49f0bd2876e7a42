#pragma once
// Every message on the serial line is a string of 8-bit characters, one per
// byte: the byte value v is the character with code v.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace tarvel {

using ByteString = std::string;

inline char byte_char(int value) { return static_cast<char>(static_cast<unsigned char>(value)); }
inline int byte_value(char c) { return static_cast<unsigned char>(c); }

// "@@" and a two-letter id followed by one character per payload byte.
inline ByteString bytes(std::initializer_list<int> values) {
  ByteString out;
  out.reserve(values.size());
  for (int v : values) out.push_back(byte_char(v));
  return out;
}

// "40 40 43 69" style, for messages and test failures.
std::string to_hex(const ByteString& data);

}  // namespace tarvel
