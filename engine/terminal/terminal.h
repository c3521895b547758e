#pragma once
// One terminal: every subsystem's state, owned together so that a test
// builds a fresh terminal in one line and nothing leaks between tests.
#include <memory>
#include <string_view>

#include "common/clock.h"
#include "common/host.h"
#include "graphics/graphics_interpreter.h"
#include "graphics/graphics_layer.h"
#include "graphics/palette.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "terminal/history.h"
#include "terminal/receive_pump.h"
#include "common/reply_channel.h"
#include "common/status_note.h"
#include "terminal/text_layer.h"
#include "terminal/text_surface.h"
#include "terminal/vt_interpreter.h"
#include "transfer/paste_state.h"
#include "transfer/receive_log.h"

namespace vx {

class Terminal final : public ReplyChannel {
public:
    static constexpr int kDefaultCellWidth = 8;
    static constexpr int kDefaultCellHeight = 16;

    Terminal(Clock& clock, Host& host, int cellWidth = kDefaultCellWidth, int cellHeight = kDefaultCellHeight);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The cell size follows the screen font; the graphics layer is resized
    // (and cleared) with it.
    void SetCellSize(int width, int height);
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int ScreenWidth() const { return kCols * cellWidth_; }
    int ScreenHeight() const { return kRows * cellHeight_; }

    // Clears both layers and homes the cursor; keepState false also resets
    // attributes and modes, stops the log, empties the rings and the
    // history and cancels a paste.
    void ResetTerminal(bool keepState);
    // The screen's rows, down to the last one with text, pushed into the
    // history as if they had scrolled off (a font change clears them next).
    void KeepScreenInHistory();
    // The start-up screen: cleared, red ink, hidden graphics, cursor home.
    void ClearScreenAtStart();

    bool Online() const { return link.Online(); }
    bool Pasting() const { return paste.Active(); }

    // ReplyChannel
    bool CanReply() const override { return !Pasting() && Online(); }
    void Reply(std::string_view s) override { pump.SendReply(s); }
    bool ReplyRefused() const override { return pump.ReplyRefusedInDrain(); }

    Clock& clock;
    Host& host;
    // The open port's extra calls (break, modem lines); null when none.
    PortControl* port = nullptr;

    ByteRings rings;
    LinkStatus link;
    ErrorSlot errors;
    Palette palette;
    bool SwapBW = false;
    TextSurface surface;
    History history;
    TextLayer text;
    GraphicsLayer graphics;
    // When the device last sent a sequence the interpreter carried out.
    SequenceStamp escapes;
    VtInterpreter vt;
    GraphicsInterpreter gfx;
    ReceiveLog log;
    PasteState paste;
    ReceivePump pump;
    // The terminal's own short messages for the status line.
    StatusNote note;

private:
    int cellWidth_;
    int cellHeight_;
};

}  // namespace vx
