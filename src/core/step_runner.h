#pragma once
// The resume-next trap of the startup sequence, the port selection and the
// receive handler: steps run in order; a step that fails is handed to the
// trap's reaction and the handler goes on with the next step. When the part
// that fails is a step's test, the step's action runs as if the test had held.
#include <functional>
#include <span>

#include "core/failure.h"

namespace tarvel {

struct Step {
  // Empty for an unconditional step.
  std::function<bool()> test;
  // Runs when the test holds, or when the test itself failed.
  std::function<void()> action;
  // A false test ends the handler instead of skipping the action.
  bool stop_when_false = false;
};

// The trap's reaction to a failed step.
using Trap = std::function<void(const Failure&)>;

// Convenience for the common forms.
inline Step step(std::function<void()> action) { return Step{{}, std::move(action), false}; }
inline Step step_if(std::function<bool()> test, std::function<void()> action) {
  return Step{std::move(test), std::move(action), false};
}
inline Step stop_unless(std::function<bool()> test) { return Step{std::move(test), {}, true}; }

// Runs the steps under the trap. Returns false when a step's test ended the
// handler early, true when every step ran.
bool run_steps(std::span<const Step> steps, const Trap& trap);

}  // namespace tarvel
