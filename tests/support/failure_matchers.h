#pragma once
// What a step must throw, as a matcher of the callable that runs it:
//   EXPECT_THAT([&] { store.save_setting(...); }, ThrowsFailure(HasSubstr("not a directory")));
// fails, naming what happened, when the call throws nothing, something else,
// or a Failure whose description (and kind) does not match.
#include <gmock/gmock.h>

#include "core/failure.h"

namespace tarvel::testing {

template <typename DescriptionMatcher>
auto ThrowsFailure(DescriptionMatcher description) {
  return ::testing::ThrowsMessage<Failure>(description);
}

template <typename DescriptionMatcher, typename KindMatcher>
auto ThrowsFailure(DescriptionMatcher description, KindMatcher kind) {
  return ::testing::Throws<Failure>(
      ::testing::AllOf(::testing::Property("description", &Failure::description, description),
                       ::testing::Property("kind", &Failure::kind, kind)));
}

}  // namespace tarvel::testing
