/*
 * Reads the fixed-width time and date texts of a frame and writes dates and times back out. Both
 * readers first check the shape with has_pairs_and_separators, then build the fields from digit
 * pairs with two_digits, then check ranges. A badly shaped or out-of-range time throws. A
 * well-shaped date that names no day of the calendar comes back empty, so the caller can try the
 * other order. The to_text functions pad each field with zeros.
 */
#include "link/clock_texts.h"

#include <cstdio>

#include "core/failure.h"
#include "core/quoted.h"
#include "core/text_chars.h"

namespace tarvel {

namespace {

// The texts have digit pairs at 0, 3 and 6 and separators at 2 and 5.
bool has_pairs_and_separators(const std::string& text, std::size_t length) {
  // The length must match exactly, so the indexing below and in two_digits stays within the text.
  if (text.size() != length) return false;
  for (std::size_t k = 0; k < length; ++k) {
    const bool separator = (k == 2 || k == 5);
    // Every position but 2 and 5 must be a digit, including those past 7, so for ten characters
    // all four year digits are checked here too.
    if (is_digit(text[k]) == separator) return false;
  }
  return true;
}

int two_digits(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs a month from 1 to 12; the check at its caller tests the month first.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

TimeOfDay read_time_of_day(const std::string& text) {
  if (!has_pairs_and_separators(text, 8)) {
    throw Failure(quoted(text) + " is not a time of day: it must read HH:MM:SS, two digits each.", kTimeUnreadable);
  }
  const TimeOfDay time{two_digits(text, 0), two_digits(text, 3), two_digits(text, 6)};
  if (time.hour > 23 || time.minute > 59 || time.second > 59) {
    throw Failure(quoted(text) + " is not a time of day: hours run from 00 to 23, minutes and seconds from 00 to 59.",
                  kTimeUnreadable);
  }
  return time;
}

std::optional<CalendarDate> read_date_in_order(const std::string& text, DayMonthOrder order) {
  if (!has_pairs_and_separators(text, 10) || !is_digit(text[8]) || !is_digit(text[9])) {
    throw Failure(
        quoted(text) + " is not a date: it must read as two pairs of digits and the year, such as 12-16-2026.",
        kDateUnreadable);
  }
  const int first = two_digits(text, 0);
  const int second = two_digits(text, 3);
  CalendarDate date;
  // The year comes from two pairs: "12-16-2026" gives 20 * 100 + 26 = 2026.
  date.year = two_digits(text, 6) * 100 + two_digits(text, 8);
  date.month = order == DayMonthOrder::month_first ? first : second;
  date.day = order == DayMonthOrder::month_first ? second : first;
  // Example: "13-05-2026" read month-first has month 13 and comes back empty, while read day-first
  // it is 13 May 2026.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

std::string to_text(const TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

std::string to_text(const CalendarDate& date) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace tarvel
