#pragma once
// Dates and times of day as the master clock names them, and the calendar
// arithmetic on them (Gregorian, whatever the locale).
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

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
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// Which of day and month a date writes first.
enum class DayMonthOrder { month_first, day_first };

// How the setting DateOrder names each order: "month-first", "day-first".
std::string_view name_of(DayMonthOrder order);
// The order a name stands for, or none for any other text.
std::optional<DayMonthOrder> order_named(std::string_view name);
// "the month first", "the day first": how messages say it.
std::string_view words_of(DayMonthOrder order);

// The frame dated before this can only be wrong: the date this Tarvel was
// built (fixed in the build, TARVEL_DATE_FLOOR).
CalendarDate date_floor();

inline constexpr int kSecondsPerDay = 86400;

inline int seconds_of_day(const TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

// Days from 1970-01-01 to the date, and back.
std::int64_t days_since_1970(const CalendarDate& date);
CalendarDate date_of_day(std::int64_t days_since_1970);

}  // namespace tarvel
