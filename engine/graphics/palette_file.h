#pragma once
// The optional palette file beside the program and the colour choices of
// the menu.
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/palette.h"

namespace vx {

// The text shown once at start-up when the palette file is bad.
inline constexpr std::string_view kPaletteFileError =
    "\r      Error reading .PAL file, using default VT palette      \r";

// Reads 16 entries from path into palette, then re-applies the B/W swap when
// swapBW is on. On any failure the palette becomes the default (without the
// swap) and false is returned. A missing file is the caller's test.
bool LoadPaletteFile(const std::string& path, Palette& palette, bool swapBW);

// A palette value: optional sign, then decimal digits, or hexadecimal after
// "0x", "x" or "$", binary after "%", octal after "&".
bool ParsePaletteNumber(std::string_view s, int64_t& out);

// The "font colour" menu's items: 1 "Red" .. 7 "WHITE" pick the default
// text colour, 8 "swap B/W" swaps black and white (with white text).
inline constexpr int kFontColourFirst = 1;
inline constexpr int kFontColourWhite = 7;
inline constexpr int kFontColourSwapBW = 8;

// "font colour": choice 1..7 picks the default text colour, 8 swaps black
// and white (with white text). Returns the palette index of the default
// text colour, which the caller gives the text layer.
int ApplyFontColourChoice(int choice, Palette& palette, bool& swapBW);

}  // namespace vx
