#pragma once
// What the keyboard and mouse handlers ask of their session: what its
// window does (views, menu, panels), and the session's own commands (paste,
// log, connect). Every method has a harmless default so a test implements
// what it needs.
#include <cstdint>

#include "common/session_window.h"

namespace vx {

class HotKeyActions : public SessionWindow {
public:
    // The paste commands, as the menu items "from clipboard" and "CANCEL paste".
    virtual void PasteFromClipboard() {}
    virtual void CancelPaste() {}

    // Alt+A: drop the unread received bytes, as the menu's "ring buffer".
    virtual void DiscardReceived() {}

    // Alt+L: stop the receive log when it is on, resume it when it is off.
    virtual void ToggleReceiveLog() {}

    // Ctrl+Space: offline the connect command (no dialog when a port is
    // remembered), online closing the port.
    virtual void Connect() {}
    virtual void Disconnect() {}

    // Ctrl+2: the lamp test on or off; returns whether it is on now.
    virtual bool ToggleLampTest() { return false; }
    // Alt+, and Alt+.: the bell volume by delta, kept in 0..100; returns
    // the volume now.
    virtual int32_t StepBellVolume(int32_t /*delta*/) { return 0; }
    // A short note on the status line for what a key did out of sight
    // (a break sent, a modem line switched); detail is its tooltip.
    virtual void Note(std::string_view /*text*/, std::string_view /*detail*/ = {}) {}
};

}  // namespace vx
