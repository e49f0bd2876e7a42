#include "core/quoted.h"

#include <cstdio>

#include "core/byte_string.h"

namespace tarvel {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const int code = byte_value(c);
    if (code == '\\') {
      out += "\\\\";
    } else if (code < 32 || (code >= 127 && code < 160)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

}  // namespace tarvel
