#pragma once
// Box-drawing lines, block elements and shades drawn from the cell's own
// geometry instead of the font: a font's lines fall between pixel columns,
// never reach full colour, and miss their neighbours' joins. Lines here are
// whole pixels at the same place in every cell, so they join across cells.
#include <QImage>
#include <cstdint>

namespace vx {

// True for the glyph bytes drawn here: shades 0xB0..0xB2, box drawing
// 0xB3..0xDA and blocks 0xDB..0xDF.
bool IsLineGlyph(uint8_t glyph);

// The line positions in a cell of w × h pixels, the same for every glyph.
struct LineGeometry {
    int thickness;  // of a line, in pixels
    int x;          // left column of a vertical single line
    int y;          // top row of a horizontal single line
};
LineGeometry LineGeometryFor(int w, int h);

// Paints the glyph's coverage (255 or 0) into mask, a Grayscale8 image of
// one cell; bold makes single lines one pixel heavier. Returns false, and
// leaves the mask alone, for a glyph that is not drawn here.
bool DrawLineGlyph(uint8_t glyph, bool bold, QImage& mask);

}  // namespace vx
