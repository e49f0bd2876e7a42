#pragma once
// A settings directory of its own for one test: a real Tarvel.ini in a
// temporary folder, removed at the end.
#include <map>
#include <string>

namespace tarvel::testing {

class TempConfig {
 public:
  TempConfig();
  ~TempConfig();
  TempConfig(const TempConfig&) = delete;
  TempConfig& operator=(const TempConfig&) = delete;

  const std::string& dir() const { return dir_; }
  // <dir>/Tarvel/Tarvel.ini
  std::string settings_path() const;
  // Writes the file as given, for tests that start from a stored state.
  void write_file(const std::string& contents) const;
  std::string read_file() const;

 private:
  std::string dir_;
};

}  // namespace tarvel::testing
