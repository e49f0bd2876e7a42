#pragma once
// A folder of its own for one test or benchmark, mode 0700, under the
// temporary folder; removed with all it holds at the end (a folder a test
// made read-only in it too), unless it is kept for a look afterwards.
#include <string>

namespace tarvel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the folder and all it holds in place.
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace tarvel::testing
