#pragma once
// The main window's state, alive from Load to Unload. Every number starts at
// 0 and every text empty; the startup sequence fills it.
#include <array>
#include <cstdint>
#include <string>

#include "core/byte_string.h"

namespace tarvel {

struct PanelState {
  // 0 at the start of each port selection, 1 after any failed step of it.
  std::int16_t PortError = 0;
  // Complete frames from one system-clock update to the next, at least 1.
  std::int16_t UpdateRate = 0;
  // Time zone: whole hours 0..12, minutes 0 or 30, sign byte 0 east of UTC
  // and 255 for UTC and west of it.
  std::int16_t Hr = 0;
  std::int16_t Mn = 0;
  std::int16_t Sign = 0;
  // Serial port number 1..24.
  std::int16_t CommNum = 0;
  // Complete frames left until the next clock update.
  std::int16_t Secctr = 0;

  // Time field of the latest complete frame, "00:00:00" in form.
  std::string TimeString;
  // The latest frame's six date characters, "20" and its two year digits; or
  // six blanks when the frame carries no date.
  std::string DateString;

  // Command bodies of the latest SEND; index 0 is unused so that the indices
  // are 1..9 as the commands are numbered.
  std::array<ByteString, 10> CmdList{};
  // Cable delay in whole nanoseconds: low byte at 0, high byte at 1.
  std::array<std::int32_t, 2> CableBytes{};
  // Transmitted offset in nanoseconds, byte 0 least significant.
  std::array<std::int32_t, 4> OffsetBytes{};
  // The texts of the last 23 port reads in slots 0..22, newest in 22; slot 23
  // is never written.
  std::array<std::string, 24> RxWindow{};
};

}  // namespace tarvel
