#pragma once
// Runs a piece of a test as another, unprivileged user, so that file and
// shared memory permissions apply: root passes them all. The child is a fork
// of the test that takes user and group nobody (65534), no supplementary
// groups and, with them, no capabilities; it reports what `work` returned.
#include <functional>
#include <optional>
#include <string>

namespace tarvel::testing {

struct ChildOutcome {
  bool ran = false;         // false: this process cannot become another user
  std::string output;       // what `work` returned (or the text of what it threw)
  std::string why_not_run;  // when !ran, for GTEST_SKIP
};

ChildOutcome run_as_nobody(const std::function<std::string()>& work);

// The same in a mount namespace of the child's own with an empty /tmp (and
// /run/user), so that what the child makes or finds there is private to
// the test: `prepare` runs there as root first (to put another user's
// folder in /tmp, say), then `work` as nobody.
ChildOutcome run_as_nobody_with_private_tmp(const std::function<void()>& prepare,
                                            const std::function<std::string()>& work);

}  // namespace tarvel::testing
