#include "receiver/command_frame.h"

#include "core/control_panel.h"

namespace tarvel {

ByteString frame_command(const ByteString& body) {
  // The two start characters are skipped whatever they hold.
  int checksum = 0;
  for (std::size_t i = 2; i < body.size(); ++i) checksum ^= byte_value(body[i]);
  ByteString frame = body;
  frame.push_back(byte_char(checksum));
  frame.push_back(byte_char(13));
  frame.push_back(byte_char(10));
  return frame;
}

void SendCommand(ControlPanel& panel, const ByteString& body) { panel.io.port.output(frame_command(body)); }

}  // namespace tarvel
