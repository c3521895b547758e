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

// "Terminal" is a Windows bitmap font; here it stands for DejaVu Sans Mono.
// Sizes are points at 112 pixels per inch for every face, the scale at which
// size 9 gives 14-pixel glyphs in 8 × 16 cells; they are set in pixels so the
// screen's DPI never changes the cell.
QFont ResolveScreenFont(const ScreenFontSpec& spec);

// The pixel size of "#" in the font: the cell.
QSize MeasureCell(const QFont& font);

// Whether every character the screen shows has the cell's width: a
// proportional face would spread the text out and widen the window.
bool IsMonospaced(const QFont& font);

// The message that refuses a proportional face.
std::string ProportionalFontMessage(const QFont& font);

// What the font dialog starts from: the face as drawn, in its regular style,
// at the spec's size. The dialog's answer read back the same way gives the
// spec again; DejaVu Sans Mono is the default face and reads as "Terminal".
QFont DialogFont(const ScreenFontSpec& spec);
ScreenFontSpec SpecFromDialogFont(const QFont& chosen);

}  // namespace vx
