/*
 * Wires one terminal's subsystems together and clears, resizes or saves its screen. Text and
 * graphics are separate layers, so the clearing methods treat both and then home the cursor.
 */
#include "terminal/terminal.h"

namespace vx {

// Members are built in the header's order, where cellWidth_ and cellHeight_ come last; graphics
// must therefore use the parameters.
Terminal::Terminal(Clock& c, Host& h, int cellWidth, int cellHeight)
    : clock(c),
      host(h),
      rings(c),
      text(surface, palette),
      graphics(kCols * cellWidth, kRows * cellHeight),
      vt(text, *this, c, escapes),
      gfx(graphics, *this),
      pump(*this),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight) {
    text.SetLog(&log);
    log.SetErrors(&errors);
    text.SetHistory(&history);
    text.SetMessageSink([this](std::string_view m) { host.ShowMessage(m); });
}

void Terminal::SetCellSize(int width, int height) {
    cellWidth_ = width;
    cellHeight_ = height;
    graphics.Resize(ScreenWidth(), ScreenHeight());
    surface.DamageAll();
}

void Terminal::ResetTerminal(bool keepState) {
    if (!keepState) {
        if (log.LogActive()) log.StopAndClose();
        // The rings are emptied only between PauseIo and ResumeIo, while the I/O side is held off
        // them.
        link.PauseIo(clock);
        rings.DiscardRx();
        rings.DiscardTx();
        pump.DropHeldReply();
        link.ResumeIo();
        paste.Cancel();
        history.Clear();
        text.ResetAttributesAndModes();
        graphics.SetInk(255, 0, 0, 1);
        vt.MouseModes = 0;
    }
    text.ClearRect(1, 1, kCols, kRows);
    graphics.ClearGraphicsRect(0, 0, ScreenWidth(), ScreenHeight());
    graphics.HideGraphicsLayer();
    text.SetCursor(1, 1);
}

// Blank rows at the bottom are dropped, those between text are kept. GridRow counts from 1 here,
// RowAt from 0.
void Terminal::KeepScreenInHistory() {
    int last = kRows;
    while (last > 0 && text.GridRow(last).find_first_not_of(' ') == std::string_view::npos) --last;
    for (int r = 0; r < last; ++r) history.Push(surface.RowAt(r));
}

void Terminal::ClearScreenAtStart() {
    text.ClearRect(1, 1, kCols, kRows);
    graphics.SetInk(255, 0, 0, 1);
    graphics.ClearGraphicsRect(0, 0, ScreenWidth(), ScreenHeight());
    graphics.HideGraphicsLayer();
    text.SetCursor(1, 1);
}

}  // namespace vx
