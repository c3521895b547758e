#pragma once
#include <cstdint>

namespace vx {

// Colours travel in two layouts: the stored integer red + 256 × green +
// 65536 × blue ("colour number": palette, files, graphics ink), and packed
// 0x00RRGGBB ("rgb") for pixels, which images take directly.
using ColourNumber = uint32_t;
using Rgb = uint32_t;

constexpr Rgb ToRgb(ColourNumber c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr ColourNumber ToColourNumber(Rgb p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }
constexpr Rgb MakeRgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace vx
