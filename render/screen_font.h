#pragma once
// The screen font: the name and size the user picks, turned into a Qt font
// the same way everywhere, so the window and the replay tool measure and
// draw identical cells.
#include <QFont>
#include <QSize>
#include <string>

namespace vx {

struct ScreenFontSpec {
    std::string name = "Terminal";
    int size = 9;
};

// "Terminal" is a Windows bitmap font; here it stands for DejaVu Sans Mono,
// scaled so that size 9 gives 8 × 16 cells. Other names are used as given,
// with the size in points at 96 pixels per inch. Sizes are set in pixels so
// the screen's DPI never changes the cell.
QFont ResolveScreenFont(const ScreenFontSpec& spec);

// The pixel size of "#" in the font: the cell.
QSize MeasureCell(const QFont& font);

}  // namespace vx
