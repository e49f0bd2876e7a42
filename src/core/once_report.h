#pragma once
// Remembers which kinds of failure the user has already been told of, so that
// a failure that repeats with every frame or every write is told once, and
// again only after things went right in between.
#include <set>
#include <string>

namespace tarvel {

class OnceReport {
 public:
  // True the first time a kind is seen since the last reset.
  bool first(const std::string& kind) { return kinds_.insert(kind).second; }
  // Things went right: the next failure of any kind is told again.
  void reset() { kinds_.clear(); }
  bool any() const { return !kinds_.empty(); }

 private:
  std::set<std::string> kinds_;
};

}  // namespace tarvel
