#pragma once
// Reading the time and date texts of a time frame, strictly: two digits for
// each field, real ranges and a real calendar date. Plain C++, no Qt, and the
// same whatever the locale.
#include <optional>
#include <string>

#include "core/calendar.h"

namespace tarvel {

// The kinds of the reading failures: received texts change with every frame;
// what repeats is that they do not read.
inline constexpr const char* kTimeUnreadable = "time unreadable";
inline constexpr const char* kDateUnreadable = "date unreadable";

// "HH:MM:SS"; the separators may be any character but a digit. Throws a
// Failure saying why the text is not a time of day.
TimeOfDay read_time_of_day(const std::string& text);

// "NN-NN-YYYY": two digit pairs, the separators any character but a digit,
// and a four-digit year. Throws a Failure saying why the text has not that
// form. Returns the date it names read in `order`, or nothing when that
// reading is no date of the calendar.
std::optional<CalendarDate> read_date_in_order(const std::string& text, DayMonthOrder order);

std::string to_text(const TimeOfDay& time);     // "23:59:59"
std::string to_text(const CalendarDate& date);  // "2026-12-16"

}  // namespace tarvel
