#pragma once
#include <cstdint>
#include <string>

namespace vx {

// The character a glyph byte shows: bytes below 0x7F as themselves, 0x7F..0xFF
// as on a PC text screen (code page 437), with 0x7F a house and 0xFE a small
// square.
char32_t GlyphCodePoint(uint8_t b);

// The character a cell shows as text (copy, saved history, find): the
// glyph's, with control bytes as spaces.
inline char32_t ShownCodePoint(uint8_t glyph) { return glyph < 32 ? U' ' : GlyphCodePoint(glyph); }

// A character of the screen (all are in the BMP) appended in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vx
