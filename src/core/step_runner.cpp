#include "core/step_runner.h"

#include <exception>

namespace tarvel {
namespace {

// Runs one part of a step; a failure of any kind reaches the trap with a
// description, and the caller goes on.
template <typename Part>
bool guarded(const Part& part, const Trap& trap) {
  try {
    part();
    return true;
  } catch (const Failure& failure) {
    trap(failure);
  } catch (const std::exception& error) {
    trap(Failure(error.what()));
  }
  return false;
}

}  // namespace

bool run_steps(std::span<const Step> steps, const Trap& trap) {
  for (const Step& s : steps) {
    bool holds = true;
    if (s.test) {
      // A failing test counts as a test that held.
      guarded([&] { holds = s.test(); }, trap);
    }
    if (!holds) {
      if (s.stop_when_false) return false;
      continue;
    }
    if (s.action) guarded(s.action, trap);
  }
  return true;
}

}  // namespace tarvel
