#pragma once
// Runs a test in a fixed local time zone (TZ), restoring the one before.
// The zones are given as POSIX rules, which need no time zone database.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_variable.h"

namespace tarvel::testing {

// Germany: UTC+1, summer time from the last Sunday of March 02:00 to the
// last Sunday of October 03:00.
inline constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kUtc = "UTC0";

class LocalZone {
 public:
  explicit LocalZone(const std::string& tz) : tz_("TZ", tz.c_str()) { tzset(); }
  ~LocalZone() {
    tz_.restore();  // the zone before, then the C library told of it
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  ScopedVariable tz_;
};

// "2026-12-16 23:59:59.5" read as UTC.
inline timespec utc(const std::string& text) {
  std::tm t{};
  double seconds = 0;
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &seconds);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_sec = static_cast<int>(seconds);
  timespec result{};
  result.tv_sec = timegm(&t);
  result.tv_nsec = static_cast<long>((seconds - t.tm_sec) * 1e9 + 0.5);
  return result;
}

// The instant as "2026-12-16 23:59:59Z", with ".250000000" when it has a fraction.
inline std::string utc_text(const timespec& instant) {
  std::tm t{};
  gmtime_r(&instant.tv_sec, &t);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  std::string result = text;
  if (instant.tv_nsec != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09ld", instant.tv_nsec);
    result += fraction;
  }
  return result + "Z";
}

}  // namespace tarvel::testing
