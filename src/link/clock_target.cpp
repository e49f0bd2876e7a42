#include "link/clock_target.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/failure.h"
#include "core/instant.h"

namespace tarvel {

namespace {

constexpr std::int64_t kDay = 86400;

// A local date and time of day counted as seconds, as if the zone were UTC.
std::int64_t wall_seconds(const CalendarDate& date, const TimeOfDay& time) {
  return days_since_1970(date) * kDay + seconds_of_day(time);
}

std::tm local_of(std::int64_t instant) {
  const auto t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

CalendarDate date_of(const std::tm& local) { return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}; }
TimeOfDay time_of(const std::tm& local) { return {local.tm_hour, local.tm_min, local.tm_sec}; }

std::int64_t wall_of(std::int64_t instant) {
  const std::tm local = local_of(instant);
  return wall_seconds(date_of(local), time_of(local));
}

CalendarDate add_days(const CalendarDate& date, int days) { return date_of_day(days_since_1970(date) + days); }

// Every instant whose local time is the given wall time: none in the hour
// skipped when the clocks go forward, two in the hour that repeats.
std::vector<std::int64_t> instants_at_wall(std::int64_t wall) {
  // The instant lies within 15 hours of the wall time (no zone is further
  // from UTC), and no offset is in force for less than an hour: one probe an
  // hour over that span finds every offset that can apply. Most of the time
  // one offset holds over the whole span, and three probes show it (this
  // runs for every frame received).
  std::set<long> offsets;
  const long before = local_of(wall - 15 * 3600).tm_gmtoff;
  const long middle = local_of(wall).tm_gmtoff;
  const long after = local_of(wall + 15 * 3600).tm_gmtoff;
  if (before == middle && middle == after) {
    offsets.insert(middle);
  } else {
    for (std::int64_t probe = wall - 15 * 3600; probe <= wall + 15 * 3600; probe += 3600) {
      offsets.insert(local_of(probe).tm_gmtoff);
    }
  }
  std::vector<std::int64_t> instants;
  for (const long offset : offsets) {
    const std::int64_t instant = wall - offset;
    if (wall_of(instant) == wall) instants.push_back(instant);
  }
  std::sort(instants.begin(), instants.end());
  instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
  return instants;
}

// The text names the day, not the time: every frame in the skipped hour
// fails alike, and is told once.
[[noreturn]] void throw_skipped(const CalendarDate& date) {
  throw Failure("The clocks are put forward on " + to_text(date) +
                    ", and the local time asked for lies in the hour skipped: it does not exist here.",
                kSkippedHour);
}

// How far a whole second `instant` lies from `now`, in nanoseconds, for
// comparing distances (saturated beyond a century either way).
std::int64_t distance(const timespec& now, std::int64_t instant) {
  constexpr std::int64_t kCentury = 100 * 366 * kDay;
  const std::int64_t seconds = std::clamp<std::int64_t>(instant - now.tv_sec, -kCentury, kCentury);
  const std::int64_t d = seconds * kNanosecondsPerSecond - now.tv_nsec;
  return d < 0 ? -d : d;
}

timespec at_second(std::int64_t instant, long nanoseconds = 0) {
  timespec result{};
  result.tv_sec = static_cast<std::time_t>(instant);
  result.tv_nsec = nanoseconds;
  return result;
}

}  // namespace

CalendarDate local_date_of(const timespec& instant) { return date_of(local_of(instant.tv_sec)); }
TimeOfDay local_time_of(const timespec& instant) { return time_of(local_of(instant.tv_sec)); }

timespec instant_with_time_of_day(const timespec& now, const TimeOfDay& time) {
  const std::tm local = local_of(now.tv_sec);
  const int pc = seconds_of_day(time_of(local));
  const int named = seconds_of_day(time);
  // Within kNearMidnightSeconds of each other across midnight, the two
  // belong to neighbouring days.
  int days = 0;
  if (named < kNearMidnightSeconds && kSecondsPerDay - pc + named <= kNearMidnightSeconds) days = 1;
  if (pc < kNearMidnightSeconds && kSecondsPerDay - named + pc <= kNearMidnightSeconds) days = -1;
  const CalendarDate date = add_days(date_of(local), days);
  const auto instants = instants_at_wall(wall_seconds(date, time));
  if (instants.empty()) throw_skipped(date);
  // In the hour that repeats, the nearer of the two.
  std::int64_t chosen = instants.front();
  for (const auto instant : instants)
    if (distance(now, instant) < distance(now, chosen)) chosen = instant;
  return at_second(chosen);
}

timespec instant_on_date_keeping_time_of_day(const timespec& now, const CalendarDate& date) {
  const std::tm local = local_of(now.tv_sec);
  const TimeOfDay time = time_of(local);
  const auto instants = instants_at_wall(wall_seconds(date, time));
  if (instants.empty()) throw_skipped(date);
  std::int64_t chosen = instants.front();
  for (const auto instant : instants) {
    if (local_of(instant).tm_gmtoff == local.tm_gmtoff) {
      chosen = instant;
      break;
    }
  }
  return at_second(chosen, now.tv_nsec);
}

timespec instant_of_date_and_time(const timespec& now, const CalendarDate& date, const TimeOfDay& time) {
  const auto instants = instants_at_wall(wall_seconds(date, time));
  if (instants.empty()) throw_skipped(date);
  std::int64_t chosen = instants.front();
  for (const auto instant : instants) {
    if (distance(now, instant) < distance(now, chosen)) chosen = instant;
  }
  return at_second(chosen);
}

}  // namespace tarvel
