#pragma once
// Reading the bytes the simulator receives, and showing them as it prints
// them: "40 40 43 69", lower-case hexadecimal.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvel::clocksim {

inline int byte_at(std::string_view data, std::size_t i) { return static_cast<unsigned char>(data[i]); }

inline std::string hex(std::string_view data) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : " %02x", byte_at(data, i));
    out += buf;
  }
  return out;
}

}  // namespace tarvel::clocksim
