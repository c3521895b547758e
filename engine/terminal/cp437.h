#pragma once
#include <cstdint>

namespace vx {

// The character a glyph byte shows: bytes below 0x7F as themselves, 0x7F..0xFF
// as on a PC text screen (code page 437), with 0x7F a house and 0xFE a small
// square.
char32_t GlyphCodePoint(uint8_t b);

}  // namespace vx
