#pragma once
// Reading the time and date texts of a time frame, strictly: two digits for
// each field, real ranges and a real calendar date. Plain C++, no Qt.
#include <string>

namespace tarvel {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct CalendarDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};

enum class DayMonthOrder { month_first, day_first };

// "HH:MM:SS"; the separators may be any character but a digit. Throws a
// Failure saying why the text is not a time of day.
TimeOfDay read_time_of_day(const std::string& text);

// "MM-DD-YYYY" or "DD-MM-YYYY" as the order says; the separators may be any
// character but a digit. Throws a Failure saying why the text is not a date.
CalendarDate read_date(const std::string& text, DayMonthOrder order);

// Which of day and month a date format such as "%d.%m.%Y" names first;
// month first when it names neither.
DayMonthOrder day_month_order_of(const std::string& date_format);

// The order of the user's date conventions (LC_TIME, LC_ALL, LANG), read
// without changing the program's own locale.
DayMonthOrder day_month_order_of_user_locale();

std::string to_text(const TimeOfDay& time);     // "23:59:59"
std::string to_text(const CalendarDate& date);  // "2026-12-16"

}  // namespace tarvel
