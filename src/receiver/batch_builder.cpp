#include "receiver/batch_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/number_reading.h"
#include "core/port_texts.h"
#include "core/quoted.h"
#include "receiver/encoders.h"

namespace tarvel {
namespace {

ByteString command(const char* id, std::initializer_list<int> payload) {
  return ByteString("@@") + id + bytes(payload);
}

// The receiver's commands, each named after what it carries; the payload
// bytes in the order they go out. The commands that carry a fixed value are
// sent as they stand whatever the fields hold.
struct Commands {
  // Fixed values, three of the first four commands of every batch.
  static ByteString fixed_ci() { return command("Ci", {0}); }
  static ByteString fixed_cg() { return command("Cg", {1}); }
  static ByteString fixed_ax() { return command("Ax", {0, 0}); }
  // Time mode: 0 GPS, 1 UTC.
  static ByteString time_mode(int mode) { return command("Aw", {mode}); }
  // The millisecond offset in nanoseconds, 32 bits, most significant byte
  // first (OffsetBytes holds it least significant first).
  static ByteString offset(const std::array<std::int32_t, 4>& ns) {
    return command("Ay", {ns[3], ns[2], ns[1], ns[0]});
  }
  // The antenna cable delay in nanoseconds, 32 bits, most significant first.
  static ByteString cable_delay(const std::array<std::int32_t, 2>& ns) { return command("Az", {0, 0, ns[1], ns[0]}); }
  // The time zone: sign byte, hours, minutes.
  static ByteString time_zone(const PanelState& state) { return command("Ab", {state.Sign, state.Hr, state.Mn}); }
  // The pair that tells the 6 channel receiver (Ba 1, then Ea 0) from the 8
  // channel one (Ea 1, then Ba 0).
  static ByteString receiver_type_ba(int value) { return command("Ba", {value}); }
  static ByteString receiver_type_ea(int value) { return command("Ea", {value}); }
  // The 12 channel receiver's date, time of day and time zone in one.
  static ByteString date_time_and_zone(int month, int day, int year_high, int year_low, int hour, int minute,
                                       int second, const PanelState& state) {
    return command("Gb", {month, day, year_high, year_low, hour, minute, second, state.Sign, state.Hr, state.Mn});
  }
  // The 12 channel receiver's two fixed values.
  static ByteString fixed_ha() { return command("Ha", {1}); }
  static ByteString fixed_gc() { return command("Gc", {1}); }
  // Set Time and Set Date for the 6 and 8 channel receivers: the time of day,
  // and the date with the year in two bytes, high byte first.
  static ByteString time_of_day(int hour, int minute, int second) { return command("Aa", {hour, minute, second}); }
  static ByteString date(int month, int day, int year_high, int year_low) {
    return command("Ac", {month, day, year_high, year_low});
  }
};

// A two-character group of Set Time or Set Date, read as a whole number:
// blanks around it are allowed, anything else that is not a number is not.
std::optional<int> read_group(const std::string& text, std::size_t at) {
  const auto number = strict_number(std::string_view(text).substr(at, 2));
  if (!number) return std::nullopt;
  return static_cast<int>(round_half_even(*number));
}

[[noreturn]] void refuse_field(const char* field, const std::string& text, const char* form, const char* example) {
  throw Failure(std::string(field) + " " + quoted_latin1(text) + " cannot be sent: it must hold " + form +
                ", six digits such as " + example + " (or stay empty)." + kNothingSent);
}

// The values that the set-time and set-date fields give, with their defaults
// for a field that is not used: 1 January 2005, 00:00:00.
struct TimeAndDate {
  int hour = 0, minute = 0, second = 0;
  int month = 1, day = 1, year_high = 7, year_low = 213;
  ByteString time_command, date_command;
};

TimeAndDate read_time_and_date(const Controls& controls) {
  TimeAndDate values;
  const std::string& time = controls.Settime.text();
  if (time.size() == 6) {
    const auto hour = read_group(time, 0), minute = read_group(time, 2), second = read_group(time, 4);
    if (!hour || !minute || !second || *hour < 0 || *minute < 0 || *second < 0)
      refuse_field("Set Time", time, "the time of day as HHMMSS", "123456");
    values.hour = std::min(*hour, 23);
    values.minute = std::min(*minute, 59);
    values.second = std::min(*second, 59);
    values.time_command = Commands::time_of_day(values.hour, values.minute, values.second);
  }
  const std::string& date = controls.Setdate.text();
  if (date.size() == 6) {
    const auto month = read_group(date, 0), day = read_group(date, 2), year = read_group(date, 4);
    if (!month || !day || !year || *month < 0 || *day < 0)
      refuse_field("Set Date", date, "the date as MMDDYY", "071515");
    values.month = std::min(*month, 12);
    values.day = std::min(*day, 31);  // not compared with the month's length
    const int full_year = 2000 + *year;
    values.year_high = full_year / 256;
    values.year_low = full_year - 256 * values.year_high;
    values.date_command = Commands::date(values.month, values.day, values.year_high, values.year_low);
  }
  return values;
}

}  // namespace

std::vector<ByteString> ConfigBatch::bodies() const {
  std::vector<ByteString> out(cmd_list.begin() + 1, cmd_list.end());
  if (sends_time_and_date) {
    if (!time_command.empty()) out.push_back(time_command);
    if (!date_command.empty()) out.push_back(date_command);
  }
  return out;
}

ConfigBatch build_config_batch(const ControlPanel& panel) {
  const Controls& controls = panel.controls;
  const PanelState& state = panel.state;

  const TimeAndDate values = read_time_and_date(controls);

  const int time_mode = controls.TimeMode.list_index();
  if (time_mode < 0)
    throw Failure("Time Mode " + quoted_latin1(controls.TimeMode.text()) +
                  " cannot be sent: choose GPS or UTC from its list." + kNothingSent);

  // The delay bytes were encoded from this text; a length whose delay does not
  // fit left stale bytes behind, which must not go out.
  const std::string& cable = controls.CableDelay.text();
  if (!cable_delay_ns(cable))
    throw Failure("Cable Length " + quoted_latin1(cable) +
                  " cannot be sent: it must hold the antenna cable length in feet, from 0 to " +
                  std::to_string(kLongestCableFeet) + "." + kNothingSent);

  ConfigBatch batch;
  auto& list = batch.cmd_list;
  list[1] = Commands::fixed_ci();
  list[2] = Commands::fixed_cg();
  list[3] = Commands::time_mode(time_mode);
  list[4] = Commands::fixed_ax();
  list[5] = Commands::offset(state.OffsetBytes);
  list[6] = Commands::cable_delay(state.CableBytes);

  const int version = controls.Version.list_index();
  if (version == 0 || version == 1) {
    list[7] = Commands::time_zone(state);
    // The two types differ only here: the same ids, values swapped, order reversed.
    if (version == 0) {
      list[8] = Commands::receiver_type_ba(1);
      list[9] = Commands::receiver_type_ea(0);
    } else {
      list[8] = Commands::receiver_type_ea(1);
      list[9] = Commands::receiver_type_ba(0);
    }
    batch.sends_time_and_date = true;
  } else {
    list[7] = Commands::date_time_and_zone(values.month, values.day, values.year_high, values.year_low, values.hour,
                                           values.minute, values.second, state);
    list[8] = Commands::fixed_ha();
    list[9] = Commands::fixed_gc();
  }
  batch.time_command = values.time_command;
  batch.date_command = values.date_command;
  return batch;
}

}  // namespace tarvel
