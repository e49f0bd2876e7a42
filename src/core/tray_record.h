#pragma once
// The tray record: the notification area's icon record in its first, 88-byte
// layout with a single-byte tip of 64 characters.
#include <array>
#include <cstdint>
#include <string>

namespace tarvel {

struct TrayIconRecord {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  std::array<char, 64> szTip{};

  // The record as it is laid out in memory: six little-endian 32-bit fields
  // at offsets 0 to 20, then the tip at 24.
  std::array<std::uint8_t, 88> bytes() const;
  // The tip as the notification area shows it: up to the first NUL.
  std::string tip() const;
};

}  // namespace tarvel
