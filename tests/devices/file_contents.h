#pragma once
// The bytes of a file, for tests that look at what is on disk.
#include <fstream>
#include <sstream>
#include <string>

namespace tarvel::testing {

inline std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarvel::testing
