#include "receiver/encoders.h"

#include <cmath>

#include "core/control_panel.h"
#include "core/number_reading.h"

namespace tarvel {

void TimeZone_Click(ControlPanel& panel) {
  const DropDownList& zone = panel.controls.TimeZone;
  if (zone.list_index() < 0) return;  // a cleared list raises no Click; nothing to encode
  const double hours = zone.item_data(zone.list_index()) / 2.0;
  const double magnitude = std::fabs(hours);
  PanelState& state = panel.state;
  state.Sign = hours > 0 ? 0 : 255;
  state.Hr = static_cast<std::int16_t>(std::floor(magnitude));
  state.Mn = static_cast<std::int16_t>(round_half_even(60.0 * (magnitude - state.Hr)));
}

void EncodeOffset(ControlPanel& panel) {
  PanelState& state = panel.state;
  state.OffsetBytes = {0, 0, 0, 0};
  TextBox& box = panel.controls.MilliOffset;

  double v = leading_number(box.text());
  if (v > 400) {
    v = 400;
    box.set_text(" 400");  // the blank stands where a plus sign would be
  } else if (v < -400) {
    v = -400;
    box.set_text("-400");
  }

  // A positive offset goes out as its complement to one second, a negative one
  // as its magnitude.
  const double milliseconds = (v > 0 && v <= 400) ? 1000.0 - v : -v;
  // Only pasted or stored text can hold a fraction; it ends in whole nanoseconds.
  const auto nanoseconds = static_cast<std::uint32_t>(round_half_even(milliseconds * 1'000'000.0));
  for (int i = 0; i < 4; ++i) state.OffsetBytes[static_cast<std::size_t>(i)] = (nanoseconds >> (8 * i)) & 0xFF;
}

std::optional<std::int16_t> cable_delay_ns(const std::string& feet_text) {
  const double feet = std::fabs(leading_number(feet_text));
  // The product is taken in double precision and then kept in single precision
  // before rounding: "25" gives 38.5 and so 38.
  const double product = feet * 1.54;
  if (!(product < 65536.0)) return std::nullopt;  // far beyond 16 bits (and the float conversion stays defined)
  return to_int16(static_cast<double>(static_cast<float>(product)));
}

void EncodeCable(ControlPanel& panel) {
  const auto delay = cable_delay_ns(panel.controls.CableDelay.text());
  if (!delay) return;  // outside what the command can carry: keep the last good bytes
  const int c = *delay;
  PanelState& state = panel.state;
  state.CableBytes[1] = c > 255 ? c / 256 : 0;
  state.CableBytes[0] = c - 256 * state.CableBytes[1];
}

void MilliOffset_Change(ControlPanel& panel) { EncodeOffset(panel); }

void CableDelay_Change(ControlPanel& panel) { EncodeCable(panel); }

}  // namespace tarvel
