/*
 * Checks run_steps, which runs steps in order and hands each failure to a trap instead of
 * stopping. A plain step that throws is reported, and the next step still runs. step_if runs its
 * action when the test holds or throws, and skips it when false. stop_unless ends the run on a
 * false test, making run_steps return false, but carries on when the test throws.
 */
#include "core/step_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

// A trap that writes down what reached it.
struct RecordingTrap {
  std::vector<std::string> failures;
  // The closure holds this, so the recorder must outlive the trap.
  Trap trap() {
    return [this](const Failure& f) { failures.push_back(f.description()); };
  }
};

TEST(StepRunner, AFailingStepIsReportedAndTheNextStepRuns) {
  RecordingTrap trap;
  std::vector<int> ran;
  const Step steps[] = {
      step([&] { ran.push_back(1); }),
      step([&] { throw Failure("step two broke"); }),
      step([&] { ran.push_back(3); }),
  };
  EXPECT_TRUE(run_steps(steps, trap.trap()));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(trap.failures, (std::vector<std::string>{"step two broke"}));
}

TEST(StepRunner, AFailingTestRunsTheStepsAction) {
  RecordingTrap trap;
  bool acted = false;
  const Step steps[] = {
      step_if([]() -> bool { throw Failure("cannot test"); }, [&] { acted = true; }),
  };
  run_steps(steps, trap.trap());
  EXPECT_TRUE(acted);
  EXPECT_EQ(trap.failures.size(), 1u);
}

TEST(StepRunner, AFalseTestSkipsTheActionOrEndsTheHandler) {
  RecordingTrap trap;
  std::vector<int> ran;
  const Step steps[] = {
      step_if([] { return false; }, [&] { ran.push_back(1); }),
      step([&] { ran.push_back(2); }),
      stop_unless([] { return false; }),
      step([&] { ran.push_back(4); }),
  };
  // The action of step 1 is skipped and step 2 runs; the stop then ends the run before step 4, and
  // a false test is not reported as a failure.
  EXPECT_FALSE(run_steps(steps, trap.trap()));
  EXPECT_EQ(ran, (std::vector<int>{2}));
  EXPECT_TRUE(trap.failures.empty());
}

TEST(StepRunner, AFailingStopTestCarriesOnAsIfItHeld) {
  RecordingTrap trap;
  bool after = false;
  const Step steps[] = {
      stop_unless([]() -> bool { throw Failure("port state unknown"); }),
      step([&] { after = true; }),
  };
  EXPECT_TRUE(run_steps(steps, trap.trap()));
  EXPECT_TRUE(after);
}

TEST(StepRunner, OtherExceptionsReachTheTrapWithTheirText) {
  RecordingTrap trap;
  const Step steps[] = {step([] { throw std::runtime_error("out of range"); })};
  run_steps(steps, trap.trap());
  // An exception other than Failure still reaches the trap, carrying its own message.
  EXPECT_EQ(trap.failures, (std::vector<std::string>{"out of range"}));
}

}  // namespace
}  // namespace tarvel
