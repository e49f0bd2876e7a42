/*
 * Converts between calendar dates and a day count from 1970-01-01 with era arithmetic that holds
 * before 1970 too, names the two day-month orders, and checks at build time that the date floor
 * reads as a date.
 */
#include "core/calendar.h"

namespace tarvel {
namespace {

// "2026-01-01" as a date, at compile time.
constexpr int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t k = at; k < at + count; ++k) value = value * 10 + (text[k] - '0');
  return value;
}

constexpr CalendarDate date_of_text(std::string_view text) {
  return {digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)};
}

constexpr std::string_view kFloorText = TARVEL_DATE_FLOOR;
constexpr CalendarDate kFloor = date_of_text(kFloorText);
// Checks the length, the two dashes and the month and day ranges, at build time.
static_assert(kFloorText.size() == 10 && kFloorText[4] == '-' && kFloorText[7] == '-' && kFloor.month >= 1 &&
                  kFloor.month <= 12 && kFloor.day >= 1 && kFloor.day <= 31,
              "TARVEL_DATE_FLOOR reads YYYY-MM-DD");

}  // namespace

std::string_view name_of(DayMonthOrder order) {
  return order == DayMonthOrder::month_first ? "month-first" : "day-first";
}

std::optional<DayMonthOrder> order_named(std::string_view name) {
  for (const auto order : {DayMonthOrder::month_first, DayMonthOrder::day_first})
    if (name == name_of(order)) return order;
  return std::nullopt;
}

std::string_view words_of(DayMonthOrder order) {
  return order == DayMonthOrder::month_first ? "the month first" : "the day first";
}

CalendarDate date_floor() { return kFloor; }

// The days of a 400-year era and its parts, counted from 1 March, so that
// the leap day is the era's last.
std::int64_t days_since_1970(const CalendarDate& date) {
  // Counting years from March puts January and February in the year before: month 1 of 1970 uses
  // year 1969.
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  // Floor division: a year of -1 falls in era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // Days since 1 March of the shifted year; for January, (153*10+2)/5 = 306.
  const std::int64_t day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Traced for 1970-01-01: era 4, year_of_era 369, day_of_era 135080, and 4*146097 + 135080 =
  // 719468, so the result is 0.
  return era * 146097 + day_of_era - 719468;
}

CalendarDate date_of_day(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Undoes the leap days counted so far before dividing by 365: day 0 gives year 369, day 306,
  // month index 10, so January 1970.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  date.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  date.year = static_cast<int>(year_of_era + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

}  // namespace tarvel
