// Colours as the system stores them: a 32-bit value, red in the low byte, then green, then blue,
// the top byte 0. Conversion to Qt's 0xAARRGGBB happens only where pixels reach Qt.
#pragma once

#include <cstdint>

namespace platform {

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clWhite = 0xFFFFFF;

// 0x00BBGGRR -> 0xFFRRGGBB (QImage::Format_RGB32)
constexpr std::uint32_t ToRgb32(TColor c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// 0xAARRGGBB -> 0x00BBGGRR
constexpr TColor FromRgb32(std::uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

} // namespace platform
