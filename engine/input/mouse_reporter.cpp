#include "input/mouse_reporter.h"

#include <algorithm>

#include "terminal/terminal.h"

namespace vx {

namespace {
// The mode word: low byte the protocol, high byte the encoding.
constexpr uint16_t kX10 = 0x0001;     // ?9: presses only
constexpr uint16_t kNormal = 0x0010;  // ?1000: presses and releases
constexpr uint16_t kSgr = 0x0100;     // ?1006
constexpr uint16_t kUrxvt = 0x1000;   // ?1015

int ModifierCode(Modifiers mods) { return (mods.shift ? 4 : 0) + (mods.alt ? 8 : 0) + (mods.ctrl ? 16 : 0); }

// Byte-encoded coordinates: 32 + value. Cells are 1..80 and 1..24 here,
// so every value fits one byte.
char Coord(int v) { return static_cast<char>(32 + v); }

std::string Decimal(int32_t v) { return std::to_string(v); }
}  // namespace

std::string MouseReporter::PressReport(uint16_t modes, int m, int32_t col, int32_t row) {
    switch (modes) {
        case kX10: return std::string("\x1b[M ") + Coord(col) + Coord(row);
        case kNormal: return std::string("\x1b[M") + Coord(m) + Coord(col) + Coord(row);
        case kX10 | kSgr: return "\x1b[<0;" + Decimal(col) + ";" + Decimal(row) + "M";
        case kNormal | kSgr: return "\x1b[<" + Decimal(m) + ";" + Decimal(col) + ";" + Decimal(row) + "M";
        case kX10 | kUrxvt: return "\x1b[32;" + Decimal(col) + ";" + Decimal(row) + "M";
        case kNormal | kUrxvt: return "\x1b[" + Decimal(32 + m) + ";" + Decimal(col) + ";" + Decimal(row) + "M";
        default: return {};
    }
}

std::string MouseReporter::ReleaseReport(uint16_t modes, int m, int32_t col, int32_t row) {
    switch (modes) {
        case kNormal: return std::string("\x1b[M") + Coord(3 + m) + Coord(col) + Coord(row);
        case kNormal | kSgr: return "\x1b[<" + Decimal(m) + ";" + Decimal(col) + ";" + Decimal(row) + "m";
        case kNormal | kUrxvt: return "\x1b[" + Decimal(35 + m) + ";" + Decimal(col) + ";" + Decimal(row) + "M";
        default: return {};
    }
}

bool MouseReporter::TransferRequested() const { return term_.pump.Transfers.HoldsKeys(); }

void MouseReporter::LocateCell(MouseSource source, int x, int y) {
    if (source == MouseSource::CursorBlock) {
        MouseCol = std::min(term_.text.CursorCol, kCols);
        MouseRow = term_.text.CursorRow;
        return;
    }
    // Truncating division: a pointer dragged a few pixels off the top or
    // left edge still lands in column or row 1.
    MouseCol = x / term_.CellWidth() + 1;
    MouseRow = y / term_.CellHeight() + 1;
}

void MouseReporter::Report(MouseSource source, MouseButton button, Modifiers mods, int x, int y, bool press) {
    const uint16_t modes = term_.vt.MouseModes;
    if (!term_.Online() || modes == 0 || button != MouseButton::Left || term_.Pasting()) return;
    LocateCell(source, x, y);
    if (MouseCol < 1 || MouseCol > kCols || MouseRow < 1 || MouseRow > kRows) return;
    const int m = ModifierCode(mods);
    const std::string r =
        press ? PressReport(modes, m, MouseCol, MouseRow) : ReleaseReport(modes, m, MouseCol, MouseRow);
    if (!r.empty() && !TransferRequested()) term_.rings.SendText(r);
}

void MouseReporter::MouseDown(MouseSource source, MouseButton button, Modifiers mods, int x, int y) {
    // The open select/copy view covers the screen and takes its own clicks.
    if (actions_.SelectViewShown()) return;
    if (button == MouseButton::Right) {
        actions_.OpenPopupMenuAtPointer();
        return;
    }
    Report(source, button, mods, x, y, true);
}

void MouseReporter::MouseUp(MouseSource source, MouseButton button, Modifiers mods, int x, int y) {
    if (actions_.SelectViewShown()) return;
    Report(source, button, mods, x, y, false);
}

void MouseReporter::MouseMove(MouseSource source, Modifiers /*mods*/, int x, int y) { LocateCell(source, x, y); }

bool MouseReporter::MouseWheel(Modifiers mods, int wheelDelta) {
    if (actions_.SelectViewShown()) return false;
    // While the view is back in the history the wheel moves the view, with
    // Shift or without: three lines a notch, a fine wheel's small steps
    // adding up to lines. At the live screen it is the cursor keys: Up and
    // Down, Left and Right with Shift.
    if (term_.history.ViewScrolledBack()) {
        wheelRest_ += wheelDelta;
        const int lines = wheelRest_ / kWheelUnitsPerLine;
        wheelRest_ -= lines * kWheelUnitsPerLine;
        term_.history.ScrollView(lines);
        return true;
    }
    wheelRest_ = 0;
    std::string_view key;
    if (wheelDelta > 0) key = mods.shift ? "\x1b[D" : "\x1b[A";
    if (wheelDelta < 0) key = mods.shift ? "\x1b[C" : "\x1b[B";
    if (!key.empty() && !term_.Pasting() && term_.Online() && !TransferRequested()) {
        term_.history.ViewLive();
        term_.rings.SendText(key);
    }
    return true;
}

}  // namespace vx
