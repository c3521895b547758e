#pragma once
// The tests' way inside a terminal view: its timers, its ticks run by hand,
// its dialog state and its widgets, which the frame never touches.
#include <QLabel>
#include <QPlainTextEdit>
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
    // The view's widgets.
    static QWidget* StatusWidget(const TerminalView& v, StatusField f) { return v.StatusWidget(f); }
    static QString StatusText(const TerminalView& v, StatusField f) { return v.StatusText(f); }
    static QLabel* LinkNote(const TerminalView& v) { return v.linkNote_; }
    static QPlainTextEdit* SelectView(const TerminalView& v) { return v.selectView_; }
    static QWidget* VolumePanel(const TerminalView& v) { return v.volumePanel_; }
    static ByteMonitorWindow* MonitorWindow(const TerminalView& v) { return v.monitorWindow_.get(); }
    static FindBar* Finder(const TerminalView& v) { return v.findBar_; }
};

}  // namespace vx::test
