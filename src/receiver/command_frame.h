#pragma once
// Receiver command frames: "@@", a two-letter id, the payload bytes, a one-byte
// XOR checksum and CR LF. No byte is escaped or doubled.
#include "core/byte_string.h"

namespace tarvel {

struct ControlPanel;

// The frame around a command body: the body, the XOR of its characters from
// the third on (0 for a body shorter than three characters), then 13, 10.
ByteString frame_command(const ByteString& body);

// Writes the framed body to the port in one write. A write that fails throws
// the port's Failure to the caller; nothing is retried.
void SendCommand(ControlPanel& panel, const ByteString& body);

}  // namespace tarvel
