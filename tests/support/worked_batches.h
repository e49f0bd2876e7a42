#pragma once
// The worked batches of the receiver: zone -5 hours (Eastern, list position
// 14), offset "0", cable "18" feet, time mode UTC, as they go on the line,
// one frame per write, in hexadecimal. Shared by the byte tables of the core
// and the end-to-end tests over a pseudo-terminal.
#include <string>
#include <vector>

#include "core/control_panel.h"

namespace tarvel::testing {

// Sets the fields of the worked batches, as the user would: the 8 channel
// receiver, Set Time and Set Date left as they are.
inline void enter_worked_example(Controls& c) {
  c.TimeZone.set_list_index(14);  // "-5        (Eastern)"
  c.MilliOffset.set_text("0");
  c.CableDelay.set_text("18");
  c.TimeMode.set_list_index(1);  // "UTC"
  c.Version.set_list_index(1);   // "8 Channel"
}

using Frames = std::vector<std::string>;

inline Frames after_frames_one_to_six(const Frames& rest) {
  Frames all = {
      "40 40 43 69 00 2A 0D 0A",    "40 40 43 67 01 25 0D 0A",          "40 40 41 77 01 37 0D 0A",
      "40 40 41 78 00 00 39 0D 0A", "40 40 41 79 00 00 00 00 38 0D 0A", "40 40 41 7A 00 00 00 1C 27 0D 0A",
  };
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

inline const char* const kZoneFrame = "40 40 41 62 FF 05 00 D9 0D 0A";
inline const char* const kTime123456 = "40 40 41 61 0C 22 38 36 0D 0A";
inline const char* const kDate071515 = "40 40 41 63 07 0F 07 DF F2 0D 0A";
inline const char* const kTwelveChannelDefaultGb = "40 40 47 62 01 01 07 D5 00 00 00 FF 05 00 0D 0D 0A";

// 8 channel receiver, Set Time "123456", Set Date "071515": 102 bytes.
inline Frames eight_channel_with_time_and_date() {
  return after_frames_one_to_six(
      {kZoneFrame, "40 40 45 61 01 25 0D 0A", "40 40 42 61 00 23 0D 0A", kTime123456, kDate071515});
}

// 12 channel receiver, both fields empty: 88 bytes.
inline Frames twelve_channel_fields_empty() {
  return after_frames_one_to_six({kTwelveChannelDefaultGb, "40 40 48 61 01 28 0D 0A", "40 40 47 63 01 25 0D 0A"});
}

// 6 channel receiver, both fields empty: frames 8 and 9 swapped against type 1.
inline Frames six_channel_fields_empty() {
  return after_frames_one_to_six({kZoneFrame, "40 40 42 61 01 22 0D 0A", "40 40 45 61 00 24 0D 0A"});
}

}  // namespace tarvel::testing
