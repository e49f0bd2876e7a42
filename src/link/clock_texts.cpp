#include "link/clock_texts.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>

#include "core/failure.h"
#include "core/text_chars.h"

namespace tarvel {

namespace {

// The texts have digit pairs at 0, 3 and 6 and separators at 2 and 5.
bool has_pairs_and_separators(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (std::size_t k = 0; k < length; ++k) {
    const bool separator = (k == 2 || k == 5);
    if (is_digit(text[k]) == separator) return false;
  }
  return true;
}

int two_digits(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Received texts change with every frame; what repeats is that they do not read.
const char* const kTimeUnreadable = "time unreadable";
const char* const kDateUnreadable = "date unreadable";

}  // namespace

TimeOfDay read_time_of_day(const std::string& text) {
  const std::string quoted = "\"" + text + "\"";
  if (!has_pairs_and_separators(text, 8)) {
    throw Failure(quoted + " is not a time of day: it must read HH:MM:SS, two digits each.", kTimeUnreadable);
  }
  const TimeOfDay time{two_digits(text, 0), two_digits(text, 3), two_digits(text, 6)};
  if (time.hour > 23 || time.minute > 59 || time.second > 59) {
    throw Failure(quoted + " is not a time of day: hours run from 00 to 23, minutes and seconds from 00 to 59.",
                  kTimeUnreadable);
  }
  return time;
}

CalendarDate read_date(const std::string& text, DayMonthOrder order) {
  const std::string quoted = "\"" + text + "\"";
  const std::string form = order == DayMonthOrder::month_first ? "MM-DD-YYYY" : "DD-MM-YYYY";
  if (!has_pairs_and_separators(text, 10) || !is_digit(text[8]) || !is_digit(text[9])) {
    throw Failure(quoted + " is not a date: it must read " + form + ", as the date conventions here have it.",
                  kDateUnreadable);
  }
  const int first = two_digits(text, 0);
  const int second = two_digits(text, 3);
  CalendarDate date;
  date.year = two_digits(text, 6) * 100 + two_digits(text, 8);
  date.month = order == DayMonthOrder::month_first ? first : second;
  date.day = order == DayMonthOrder::month_first ? second : first;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month)) {
    throw Failure(quoted + " is not a date of the calendar, read as " + form +
                  " as the date conventions here have it.",
                  kDateUnreadable);
  }
  return date;
}

DayMonthOrder day_month_order_of(const std::string& date_format) {
  for (std::size_t k = 0; k < date_format.size(); ++k) {
    if (date_format[k] != '%') continue;
    // Skip flags, width and the E and O modifiers: "%-d", "%_m", "%Od".
    std::size_t j = k + 1;
    while (j < date_format.size() && (date_format[j] == '-' || date_format[j] == '_' || date_format[j] == '0' ||
                                      date_format[j] == '^' || date_format[j] == '#' || is_digit(date_format[j]) ||
                                      date_format[j] == 'E' || date_format[j] == 'O')) {
      ++j;
    }
    if (j >= date_format.size()) break;
    switch (date_format[j]) {
      case 'd':
      case 'e':
        return DayMonthOrder::day_first;
      case 'm':
      case 'b':
      case 'B':
      case 'h':
      case 'D':  // %m/%d/%y
      case 'F':  // %Y-%m-%d
        return DayMonthOrder::month_first;
      default:
        break;
    }
    k = j;
  }
  return DayMonthOrder::month_first;
}

DayMonthOrder day_month_order_of_user_locale() {
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return DayMonthOrder::month_first;
  const std::string format = nl_langinfo_l(D_FMT, user);
  freelocale(user);
  return day_month_order_of(format);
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
