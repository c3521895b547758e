#pragma once
// Left-button clicks on the character screen as xterm-style mouse reports,
// in the protocol and encoding the device chose (VtInterpreter::MouseModes);
// the wheel as cursor keys. The right button opens the popup menu.
#include <cstdint>
#include <string>

#include "input/hot_key_actions.h"
#include "input/key_codes.h"

namespace vx {

class Terminal;

enum class MouseButton { Left, Right, Middle, Extra };

// Where the event happened: the screen panel (pixel position relative to
// the top-left of the character grid) or the cursor block on top of it
// (which reports the cursor's own cell).
enum class MouseSource { Screen, CursorBlock };

class MouseReporter {
public:
    MouseReporter(Terminal& term, HotKeyActions& actions) : term_(term), actions_(actions) {}

    void MouseDown(MouseSource source, MouseButton button, Modifiers mods, int x, int y);
    void MouseUp(MouseSource source, MouseButton button, Modifiers mods, int x, int y);
    void MouseMove(MouseSource source, Modifiers mods, int x, int y);
    // One wheel event sends one cursor key whatever its size. False when
    // the select/copy view should scroll instead.
    bool MouseWheel(Modifiers mods, int wheelDelta);

    // The cell of the last mouse event, 1-based, not clamped.
    int32_t MouseCol = 0;
    int32_t MouseRow = 0;

    // The report for the current MouseCol/MouseRow; empty when the mode
    // word has none. Press reports come from one table, releases from another.
    static std::string PressReport(uint16_t modes, int m, int32_t col, int32_t row);
    static std::string ReleaseReport(uint16_t modes, int m, int32_t col, int32_t row);

private:
    void Report(MouseSource source, MouseButton button, Modifiers mods, int x, int y, bool press);
    void LocateCell(MouseSource source, int x, int y);
    bool TransferRequested() const;

    Terminal& term_;
    HotKeyActions& actions_;
    // A notch is 120 units and moves the history view three lines.
    static constexpr int kWheelUnitsPerLine = 40;
    int wheelRest_ = 0;
};

}  // namespace vx
