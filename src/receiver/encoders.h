#pragma once
// The parameter encoders: each turns a receiver field into the bytes that the
// configuration batch copies into its commands, as soon as the field changes.
// Encoding sends nothing.
#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

struct ControlPanel;

// The Click of TimeZone: Sign, Hr and Mn from the selected entry's item data
// (the offset from UTC in half hours). Zero carries the western sign byte 255.
void TimeZone_Click(ControlPanel& panel);

// OffsetBytes from the text of MilliOffset, clamped to +-400 ms. A clamp
// writes " 400" or "-400" back into the box, which raises its Change and so
// runs this once more, nested, on the text that is now in range.
void EncodeOffset(ControlPanel& panel);

// CableBytes from the text of CableDelay (feet, 1.54 ns per foot). A length
// whose delay does not fit 16 bits leaves the bytes as they were; SEND then
// refuses to send (see cable_delay_ns).
void EncodeCable(ControlPanel& panel);

void MilliOffset_Change(ControlPanel& panel);
void CableDelay_Change(ControlPanel& panel);

// The cable delay in whole nanoseconds for a cable length text: |feet| x 1.54
// in double precision, then single precision, then rounded halves to even.
// Empty when the delay lies outside -32768..32767 ("1e5", "99999").
std::optional<std::int16_t> cable_delay_ns(const std::string& feet_text);

// The longest cable, in whole feet, whose delay still fits.
inline constexpr int kLongestCableFeet = 21277;

}  // namespace tarvel
