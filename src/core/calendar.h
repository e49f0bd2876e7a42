#pragma once
// Dates and times of day as the master clock names them, and the calendar
// arithmetic on them (Gregorian, whatever the locale).
#include <cstdint>

namespace tarvel {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct CalendarDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Which of day and month a date writes first.
enum class DayMonthOrder { month_first, day_first };

inline constexpr int kSecondsPerDay = 86400;

inline int seconds_of_day(const TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

// Days from 1970-01-01 to the date, and back.
std::int64_t days_since_1970(const CalendarDate& date);
CalendarDate date_of_day(std::int64_t days_since_1970);

}  // namespace tarvel
