#pragma once
// The tests' way inside a terminal view: its timers, its ticks run by hand
// and its dialog state, which the frame and the session never touch.
#include <QTimer>

#include "terminal_view.h"

namespace vx::test {

class ViewProbe {
public:
    static const QTimer& ReceiveTimer(const TerminalView& v) { return v.receiveTimer_; }
    static const QTimer& TransferTimer(const TerminalView& v) { return v.transferTimer_; }
    static const QTimer& ErrorTimer(const TerminalView& v) { return v.errorTimer_; }
    static void ReceiveTick(TerminalView& v) { v.ReceiveTick(); }
    static void TransferTick(TerminalView& v) { v.TransferTick(); }
    static void ErrorTick(TerminalView& v) { v.ErrorTick(); }
    static bool KeysHere(const TerminalView& v) { return v.appActive_; }
    static bool DialogOpen(const TerminalView& v) { return v.dialogOpen_; }
    static void SetDialogOpen(TerminalView& v, bool open) { v.dialogOpen_ = open; }
};

}  // namespace vx::test
