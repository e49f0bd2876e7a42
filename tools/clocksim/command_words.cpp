#include "clocksim/command_words.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "clocksim/bytes.h"

namespace tarvel::clocksim {

namespace {

// The payload bytes from `at` on, most significant first.
std::uint32_t big_endian(std::string_view payload, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value << 8 | static_cast<std::uint32_t>(byte_at(payload, i));
  return value;
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, args...);
  return buf;
}

// Commands whose payload never changes.
std::string fixed(std::string_view payload, std::string_view always) {
  if (payload == always) return "fixed value " + hex(payload);
  return "unexpected value " + hex(payload) + " (Tarvel sends " + hex(always) + ")";
}

// "Ba" and "Ea" go out as a pair whose values tell the 6 channel receiver
// (Ba 1, Ea 0) from the 8 channel one (Ea 1, Ba 0).
std::string receiver_type(std::string_view payload, int value_for_6_channel) {
  const int value = byte_at(payload, 0);
  if (value == value_for_6_channel) return "receiver type 6 channel";
  if (value == 1 - value_for_6_channel) return "receiver type 8 channel";
  return "unexpected value " + hex(payload) + " (Tarvel sends 00 or 01)";
}

// Sign byte 0 east of UTC, 255 for UTC and west of it; whole hours; minutes.
std::string time_zone(std::string_view payload, std::size_t at) {
  const int sign = byte_at(payload, at), hours = byte_at(payload, at + 1), minutes = byte_at(payload, at + 2);
  const std::string magnitude = format("%d:%02d", hours, minutes);
  if (sign == 0) return "time zone +" + magnitude;
  if (sign != 255) return format("time zone %s with the unknown sign byte %02x", magnitude.c_str(), sign);
  if (hours == 0 && minutes == 0) return "time zone 0:00 (UTC)";
  return "time zone -" + magnitude;
}

std::string set_time(std::string_view payload, std::size_t at) {
  return format("set time %02d:%02d:%02d", byte_at(payload, at), byte_at(payload, at + 1), byte_at(payload, at + 2));
}

// Month, day, then the year in two bytes, high byte first.
std::string set_date(std::string_view payload, std::size_t at) {
  return format("set date %02d-%02d-%04u", byte_at(payload, at), byte_at(payload, at + 1),
                static_cast<unsigned>(big_endian(payload, at + 2, 2)));
}

// Milliseconds with the fraction the nanoseconds hold, and a sign unless 0:
// "+400", "-0.5".
std::string signed_milliseconds(std::int64_t nanoseconds) {
  const char* sign = nanoseconds > 0 ? "+" : nanoseconds < 0 ? "-" : "";
  const std::int64_t size = nanoseconds < 0 ? -nanoseconds : nanoseconds;
  std::string text = format("%s%" PRId64, sign, size / 1000000);
  if (size % 1000000 != 0) {
    std::string fraction = format("%06" PRId64, size % 1000000);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text;
}

// The offset goes out in nanoseconds: a positive offset as its complement to
// one second (+1 ms as 999 ms), a negative one as its size, 0 as 0.
std::string offset(std::string_view payload) {
  const std::int64_t sent = big_endian(payload, 0, 4);
  constexpr std::int64_t kMostSize = 400'000'000, kSecond = 1'000'000'000;
  std::int64_t meant = 0;
  if (sent <= kMostSize) meant = -sent;
  else if (sent >= kSecond - kMostSize && sent < kSecond) meant = kSecond - sent;
  else return format("offset out of range (sent as %" PRId64 " ns, beyond 400 ms either way)", sent);
  if (meant == 0) return "offset 0 ms";
  return format("offset %s ms (sent as %" PRId64 " ns)", signed_milliseconds(meant).c_str(), sent);
}

// 1.54 ns for each foot of antenna cable.
std::string cable_delay(std::string_view payload) {
  const std::uint32_t nanoseconds = big_endian(payload, 0, 4);
  if (nanoseconds == 0) return "cable delay 0 ns";
  return format("cable delay %u ns (about %.0f feet)", nanoseconds, nanoseconds / 1.54);
}

}  // namespace

std::string receiver_command_words(std::string_view id, std::string_view payload) {
  if (id == "Ci") return fixed(payload, std::string_view("\0", 1));
  if (id == "Cg") return fixed(payload, "\1");
  if (id == "Ax") return fixed(payload, std::string_view("\0\0", 2));
  if (id == "Aw") {
    const int mode = byte_at(payload, 0);
    if (mode == 0) return "time mode GPS";
    if (mode == 1) return "time mode UTC";
    return format("time mode %02x (neither GPS 00 nor UTC 01)", mode);
  }
  if (id == "Ay") return offset(payload);
  if (id == "Az") return cable_delay(payload);
  if (id == "Ab") return time_zone(payload, 0);
  if (id == "Ba") return receiver_type(payload, 1);
  if (id == "Ea") return receiver_type(payload, 0);
  if (id == "Gb") return set_date(payload, 0) + ", " + set_time(payload, 4) + ", " + time_zone(payload, 7);
  if (id == "Ha" || id == "Gc") {
    if (byte_at(payload, 0) == 1) return "receiver type 12 channel";
    return fixed(payload, "\1");
  }
  if (id == "Aa") return set_time(payload, 0);
  if (id == "Ac") return set_date(payload, 0);
  return "";
}

}  // namespace tarvel::clocksim
