/*
 * Decides whether a failure kind is told now and counts the meetings that were held back. Each
 * kind's entry is created at its first meeting; reset clears only the told flag, so the minute
 * since the last telling still applies.
 */
#include "core/once_report.h"

namespace tarvel {

bool OnceReport::first(const std::string& kind, Nanoseconds now) {
  Kind& k = kinds_[kind];
  ++k.met_since_told;
  if (k.told_since_reset) return false;
  if (k.ever_told && now - k.last_told < kAtMostEvery) return false;
  // Told at 0 s, reset at 10 s, met at 20 s and 40 s (held back), then at 70 s it is told with
  // times_met 3.
  times_met_ = k.met_since_told;
  k.met_since_told = 0;
  k.told_since_reset = true;
  k.ever_told = true;
  k.last_told = now;
  return true;
}

void OnceReport::reset() {
  for (auto& [name, kind] : kinds_) kind.told_since_reset = false;
}

void OnceReport::reset(const std::string& kind) {
  // A kind never met gets no entry.
  if (const auto it = kinds_.find(kind); it != kinds_.end()) it->second.told_since_reset = false;
}

std::string times_met_text(std::size_t times) {
  if (times <= 1) return "";
  return " (this happened " + std::to_string(times) + " times since it was last told)";
}

}  // namespace tarvel
