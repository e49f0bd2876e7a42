// The time and date texts of a frame, and the instant the PC's clock would be
// set to from them, in a zone with daylight saving. The input is text lines:
//   1: the PC's time now, "<seconds since 1970>[.<nanoseconds>]"
//   2: the time of day text ("HH:MM:SS")
//   3: the date text as DateString holds it ("12-11-2026", either order)
// Lines left out are empty; whatever does not read is still fed in.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "fuzz/fuzz_check.h"
#include "link/clock_target.h"
#include "link/clock_texts.h"
#include "link/frame_reading.h"
#include "support/local_zone.h"

namespace {

using namespace tarvel;

std::vector<std::string> lines_of(const std::string& text, std::size_t count) {
  std::vector<std::string> lines(count);
  std::size_t at = 0;
  for (std::size_t k = 0; k < count && at <= text.size(); ++k) {
    const auto end = text.find('\n', at);
    if (k + 1 == count || end == std::string::npos) {
      lines[k] = text.substr(at);
      break;
    }
    lines[k] = text.substr(at, end - at);
    at = end + 1;
  }
  return lines;
}

// A PC's clock reads some time between 1900 and 2400; the seconds the line
// gives are wrapped into that span, the nanoseconds into 0..999999999.
timespec now_of(const std::string& line) {
  constexpr std::int64_t kFirst = -2208988800;  // 1900-01-01 UTC
  constexpr std::int64_t kSpan = 15778800000;   // 500 years
  char* end = nullptr;
  const long long seconds = std::strtoll(line.c_str(), &end, 10);
  long long nanoseconds = 0;
  if (*end == '.') nanoseconds = std::strtoll(end + 1, nullptr, 10);
  // Each remainder first, so that no step overflows.
  std::int64_t wrapped = (seconds % kSpan - kFirst % kSpan) % kSpan;
  if (wrapped < 0) wrapped += kSpan;
  timespec now{};
  now.tv_sec = static_cast<std::time_t>(kFirst + wrapped);
  now.tv_nsec = static_cast<long>(((nanoseconds % 1000000000) + 1000000000) % 1000000000);
  return now;
}

std::tm local_of(std::time_t instant) {
  std::tm local{};
  FUZZ_CHECK(localtime_r(&instant, &local) != nullptr);
  return local;
}

bool has_time(const std::tm& local, const TimeOfDay& time) {
  return local.tm_hour == time.hour && local.tm_min == time.minute && local.tm_sec == time.second;
}

bool has_date(const std::tm& local, const CalendarDate& date) {
  return local.tm_year + 1900 == date.year && local.tm_mon + 1 == date.month && local.tm_mday == date.day;
}

// The instant with that time of day lies on the PC's own date, or on the
// day before or after when the two times lie within ten minutes of each
// other across midnight.
void check_time_of_day(const timespec& now, const TimeOfDay& time) {
  timespec target{};
  try {
    target = instant_with_time_of_day(now, time);
  } catch (const Failure&) {
    return;  // that time of day is skipped near now
  }
  FUZZ_CHECK(target.tv_nsec == 0);
  const std::tm local = local_of(target.tv_sec);
  FUZZ_CHECK(has_time(local, time));
  const std::tm pc = local_of(now.tv_sec);
  const std::int64_t days = days_since_1970({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}) -
                            days_since_1970({pc.tm_year + 1900, pc.tm_mon + 1, pc.tm_mday});
  FUZZ_CHECK(days >= -1 && days <= 1);
  if (days != 0) {
    const std::int64_t away = static_cast<std::int64_t>(target.tv_sec) - now.tv_sec;
    FUZZ_CHECK(away <= kNearMidnightSeconds + 3600 && away >= -kNearMidnightSeconds - 3600);
  }
}

void check_date(const timespec& now, const CalendarDate& date) {
  try {
    const timespec target = instant_on_date_keeping_time_of_day(now, date);
    const std::tm local = local_of(target.tv_sec);
    const std::tm before = local_of(now.tv_sec);
    FUZZ_CHECK(has_date(local, date));
    FUZZ_CHECK(local.tm_hour == before.tm_hour && local.tm_min == before.tm_min && local.tm_sec == before.tm_sec);
    FUZZ_CHECK(target.tv_nsec == now.tv_nsec);
  } catch (const Failure&) {
    // now's time of day is skipped on that date
  }
}

void check_date_and_time(const timespec& now, const CalendarDate& date, const TimeOfDay& time) {
  try {
    const timespec target = instant_of_date_and_time(now, date, time);
    const std::tm local = local_of(target.tv_sec);
    FUZZ_CHECK(has_date(local, date) && has_time(local, time));
    FUZZ_CHECK(target.tv_nsec == 0);
  } catch (const Failure&) {
    // skipped on that date
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", tarvel::testing::kBerlinRules, 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(std::string(reinterpret_cast<const char*>(data), size), 3);
  const timespec now = now_of(lines[0]);
  const CalendarDate today = local_date_of(now);
  std::optional<TimeOfDay> time;
  std::optional<ClockDate> read;
  try {
    time = read_time_of_day(lines[1]);
  } catch (const Failure& failure) {
    FUZZ_CHECK(!failure.description().empty());
  }
  try {
    read = read_clock_date(lines[2], today, DateRules{});
  } catch (const Failure& failure) {
    FUZZ_CHECK(!failure.description().empty());
  }

  if (time) {
    FUZZ_CHECK(time->hour >= 0 && time->hour <= 23);
    FUZZ_CHECK(time->minute >= 0 && time->minute <= 59);
    FUZZ_CHECK(time->second >= 0 && time->second <= 59);
    // The digits read are the digits given, whatever the separators.
    const std::string text = to_text(*time);
    for (const std::size_t k : {0, 1, 3, 4, 6, 7}) FUZZ_CHECK(text[k] == lines[1][k]);
    check_time_of_day(now, *time);
  }
  const std::optional<CalendarDate> date = read ? std::optional<CalendarDate>(read->date) : std::nullopt;
  if (date) {
    // The date is one of the text's two readings; where both are dates of
    // the calendar, the one near the PC's own date when one is, else the
    // month-first one (the conventions' order by default); the order read in
    // gives that date.
    const auto month_first = read_date_in_order(lines[2], DayMonthOrder::month_first);
    const auto day_first = read_date_in_order(lines[2], DayMonthOrder::day_first);
    FUZZ_CHECK(*date == month_first || *date == day_first);
    if (read->order) FUZZ_CHECK(read_date_in_order(lines[2], *read->order) == *date);
    if (month_first && day_first && !(*month_first == *day_first)) {
      const bool near = std::llabs(days_since_1970(*date) - days_since_1970(today)) <= kNearDays;
      FUZZ_CHECK(near || read->basis == DateBasis::conventions);
      if (read->basis == DateBasis::conventions) FUZZ_CHECK(*date == *month_first);
    } else {
      FUZZ_CHECK(read->basis == DateBasis::one_reading);
    }
    FUZZ_CHECK(date->month >= 1 && date->month <= 12);
    FUZZ_CHECK(date->day >= 1 && date->day <= 31);
    FUZZ_CHECK(date->year >= 0 && date->year <= 9999);
    check_date(now, *date);
  }
  if (time && date) check_date_and_time(now, *date, *time);
  // The whole frame read as the receive road reads it: its instant, when it
  // has one, has the time of day it names.
  const FrameReading reading = read_complete_frame(lines[2], lines[1], ArrivalTime{to_nanoseconds(now), 0}, {}, {});
  if (reading.frame.instant) {
    FUZZ_CHECK(reading.frame.time.has_value());
    FUZZ_CHECK(has_time(local_of(to_timespec(*reading.frame.instant).tv_sec), *reading.frame.time));
  }
  return 0;
}
