#pragma once
// Instants and steps as messages and the log give them.
#include <string>

#include "core/instant.h"

namespace tarvel {

// "2026-12-16 10:00:02.013", local time.
std::string local_text(Nanoseconds instant);
// "10:00:02", local time.
std::string local_time_text(Nanoseconds instant);
// "+12.500 ms": a step or an offset.
std::string milliseconds_text(Nanoseconds step);

}  // namespace tarvel
