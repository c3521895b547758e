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

    // The subsystems are public members of a box only the engine opens: the
    // session holds its terminal privately and front ends see its facets,
    // the tests their probe. Each subsystem keeps to itself what others need
    // only an operation on (the pump's hold, break and scroll-up, the text
    // layer's key and cursor switches, the history, the requests, the
    // sequence stamp, the note), and is handed whole to the components
    // that work on it, for these reasons:
    // - clock, host: the seams, passed on to every component;
    // - port, rings, link, errors: shared with the I/O thread and the port
    //   driver, which take them by reference (atomics where both touch);
    // - palette, SwapBW, surface, history, text, graphics: wired to each
    //   other at construction; the interpreters, the keys and the
    //   configuration write them, the renderer reads them through the
    //   session's screen facet;
    // - vt, gfx, pump: the receive path, which routes through all three;
    // - escapes, log, paste, note: given to the paste, log and transfer
    //   components as their parts (terminal/component_parts.h).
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
