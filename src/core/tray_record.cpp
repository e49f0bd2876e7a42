/*
 * Serializes the tray icon record into its fixed 88-byte layout, and reads its fixed-size tip back
 * as a string.
 */
#include "core/tray_record.h"

#include <algorithm>

namespace tarvel {
namespace {

void put_uint32(std::array<std::uint8_t, 88>& out, std::size_t offset, std::uint32_t value) {
  // The least significant byte goes first: 0x11223344 is stored as 44 33 22 11.
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, 88> TrayIconRecord::bytes() const {
  std::array<std::uint8_t, 88> out{};
  put_uint32(out, 0, cbSize);
  put_uint32(out, 4, hWnd);
  put_uint32(out, 8, uID);
  put_uint32(out, 12, uFlags);
  put_uint32(out, 16, uCallbackMessage);
  put_uint32(out, 20, hIcon);
  // All 64 tip bytes fill offsets 24 to 87, which ends the array; no terminator is added beyond
  // them.
  for (std::size_t i = 0; i < szTip.size(); ++i) out[24 + i] = static_cast<std::uint8_t>(szTip[i]);
  return out;
}

std::string TrayIconRecord::tip() const {
  // A tip with no NUL yields all 64 characters.
  const auto end = std::find(szTip.begin(), szTip.end(), '\0');
  return std::string(szTip.begin(), end);
}

}  // namespace tarvel
