#pragma once
// The configuration batch as bytes: the nine command bodies for the selected
// receiver type and the optional time and date commands, built completely
// before anything is sent.
#include <array>
#include <vector>

#include "core/byte_string.h"

namespace tarvel {

struct ControlPanel;

struct ConfigBatch {
  // The bodies 1..9 in sending order; index 0 is unused.
  std::array<ByteString, 10> cmd_list{};
  // "@@Aa" hour, minute, second from a six-character Set Time; else empty.
  ByteString time_command;
  // "@@Ac" month, day, year high, year low from a six-character Set Date; else empty.
  ByteString date_command;
  // Only the 6 and 8 channel receivers take the separate time and date
  // commands; the 12 channel one gets them inside "@@Gb".
  bool sends_time_and_date = false;

  // Every body in the order it goes out.
  std::vector<ByteString> bodies() const;
};

// Builds the batch from the receiver fields and the encoded bytes. Throws a
// Failure whose description tells the user which field is wrong and what it
// must hold, when no batch can be built from them.
ConfigBatch build_config_batch(const ControlPanel& panel);

}  // namespace tarvel
