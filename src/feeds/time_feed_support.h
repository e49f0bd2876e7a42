#pragma once
// What the two feeds to the time service share: the check of a sample before
// it leaves, and how a refusal names the account Tarvel runs as.
#include <string>

#include "core/io/time_service.h"

namespace tarvel {

// The kind of the Failure for a sample that no time service could use.
inline constexpr char kUnusableSample[] = "unusable sample";

// Throws a Failure naming `feed` when the arrival is not a normal time
// (nanoseconds 0..999999999, after 1970) or the offset is not a number of
// seconds within a day.
void check_time_sample(const TimeSample& sample, const std::string& feed);

// "user tarvel (uid 61802)": who was refused, for the advice in a Failure.
std::string running_account();

}  // namespace tarvel
