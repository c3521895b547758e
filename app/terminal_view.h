#pragma once
// TerminalView: one session as the user sees it. It holds the session and
// its port, the status line, the framed screen and the panels over it, the
// timers that run the session's ticks and the control channel; it forwards
// keys and the mouse to the session, paints what the session's terminal
// shows and carries out what the session asks of its window. The frame
// around it (MainWindow) has the menu, the window's geometry, the screen
// font, the fade and the exit.
#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/session_window.h"
#include "qt_host.h"
#include "screen_font.h"
#include "serial/port_factory.h"
#include "session/session.h"
#include "terminal/status_line.h"

class QKeyEvent;
class QLabel;
class QPlainTextEdit;

namespace vx::test {
class ViewProbe;
}

namespace vx {

class ScreenPanel;
class ByteMonitorWindow;
class FindBar;

// What a view asks of the frame around it.
class ViewFrame {
public:
    virtual ~ViewFrame() = default;
    // The fade-in: the window's opacity, 0..255.
    virtual void SetFrameAlpha(int alpha) = 0;
    // The popup menu at a point on the X screen; markFirst: its first item
    // is marked, for the keys.
    virtual void OpenMenuAt(const QPoint& globalPos, bool markFirst) = 0;
};

class TerminalView final : public QWidget, public SessionWindow {
    Q_OBJECT
public:
    struct Options {
        // Opened at the first activation, as the quick reconnect does.
        std::optional<Connection> connect;
        // The palette file beside the program; empty: none is read.
        QString palettePath;
        // Tests run without the worker threads.
        bool startThreads = true;
        // The control channel (off: --no-control).
        bool control = true;
        // The command line's log and monitor choices for this run.
        std::optional<std::string> logFile;
        bool logTimestamps = false;
        bool logRaw = false;
        bool monitor = false;
        // What Enter sends, over the saved setting (kept at exit like a
        // menu choice).
        std::optional<EnterSends> enter;
        // Where the ports are looked up (tests: a tree of their own).
        PortRoots portRoots;
    };

    TerminalView(Options options, ViewFrame& frame, QWidget* parent);
    ~TerminalView() override;

    Session& TerminalSession() { return session_; }
    QtHost& HostSeam() { return host_; }
    ScreenPanel* Screen() const { return screen_; }

    // --- start-up, in this order ---
    // The configuration file's settings (loaded: it was read whole) and
    // the command line's choices after them.
    void ApplySettings(const ConfigSettings& settings, bool loaded);
    void ApplyStartOptions();
    // The control channel with the configuration's extra lines.
    void OpenControlDoor(const std::map<std::string, std::string>& extras);
    // The screen font at start-up: the cell size follows it.
    void SetScreenFont(const ScreenFontSpec& font);
    void ReadPaletteFile();
    // The status line in its font, the frame in palette colour 0.
    void LayOutStatusLine();
    // The terminal cleared and its threads started.
    void BeginSession();
    // The first activation of the window: the timers run from now on.
    void Start();
    // The application has the keyboard, or not.
    void SetActive(bool active);

    // --- geometry ---
    // The screen at this zoom, the frame and the panels around it; the
    // view's size is then that of the window's client area.
    void LayOut(int zoom);
    // The client area the screen needs at this zoom, and the screen alone.
    QSize SizeAtZoom(int zoom);
    QSize ScreenSizeAtZoom(int zoom);
    // A new screen font after the frame checked it: the terminal starts
    // over in the new cells. The cursor block waits hidden until then.
    void HideCursorBlock();
    void ChangeScreenFont(const ScreenFontSpec& font);

    // --- timers ---
    // Brings the three timers in line with what the session needs now:
    // after every tick, arrival, key, mouse event and menu command.
    void SyncTimers();
    // Stopped while the font changes: true when they were running.
    bool PauseTimers();
    void ResumeTimers();
    // For good, before the window fades out.
    void StopTimers();
    // Brings the screen up to date, at most every 30 ms and not while the
    // drawing is suspended for a backlog.
    void RefreshScreen();

    // --- shut-down ---
    // The session's settings for the file, with the font given.
    ConfigSettings CaptureSettings(const ScreenFontSpec& font) const;
    void ShutDown(const std::function<void()>& saveSettings);

    // --- commands ---
    void ConnectCommand(bool fromMenu);
    void DisconnectCommand();
    void PasteCommand(bool fromFile);
    void CancelPasteCommand();
    void ShowSelectView();
    // "font colour": the session's choice and the frame around the screen.
    void ChooseFontColour(int choice);
    void OpenPaletteEditor();
    // The "clear/reset" submenu's items, in the menu's order.
    enum class ClearItem { GraphicsLayer = 1, TextLayer, RingBuffer, ResetTerminal };
    void ClearCommand(ClearItem item);
    // "byte monitor": the monitor's window beside this one, or closed.
    void ShowByteMonitor(bool shown);
    // "find…" and Ctrl+Shift+F: the find bar over the screen (or over the
    // select/copy view, which it then searches).
    void OpenFindBar();

    // --- SessionWindow ---
    bool SelectViewShown() const override;
    void CloseSelectView() override;
    void OpenPopupMenuAtPointer() override;
    void SetDoubleBuffered(bool on) override;
    void ShowBellVolumePanel(std::string_view gauge) override;
    std::optional<std::string> AskControlString(std::string_view caption, std::string_view prompt) override;
    std::string ScreenFontName() const override { return screenFont_.name; }
    void SetWindowAlpha(int alpha) override;
    void UpdateCursorColour() override;
    void BlinkEvaluated(bool busyPointer, bool onlineLampYellow) override;
    void SetCaption(std::string_view caption, std::string_view title) override;
    void UpdateStatusLine(int fillPercent, bool linkStalled) override;
    void HidePopupPanel() override;
    void UpdateFocusPicture() override;
    void PlaceCursorBlock() override;

protected:
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class test::ViewProbe;

    QWidget* StatusWidget(StatusField f) const { return labels_[StatusLineView::IndexOf(f)]; }
    // What a status field reads now.
    QString StatusText(StatusField f) const;

    // receiveTimer_ runs once per tick, set each time for when the next
    // tick is due; transferTimer_ and errorTimer_ run only while they have
    // work.
    void ReceiveTick();
    void TransferTick();
    void ErrorTick();
    // The I/O thread's notification: bytes arrived or the link failed.
    void BytesArrived();
    // The start hint over the empty screen, until the first connect or the
    // first character on the screen.
    void UpdateStartHint();
    void BuildWidgets();
    // The font's cells for the session and the screen; startOver: the
    // terminal is cleared for them (a change while it runs).
    void TakeScreenFont(const ScreenFontSpec& font, bool startOver);
    void PaintFrameColour();
    // Writes what differs between the shown label and the new one.
    void ShowStatusLabel(StatusField f, const StatusLabel& label);
    void ApplyStatusColour(StatusField f, std::optional<Rgb> colour);
    void ShowLinkNote(const StatusLabel& note, const std::string& detail);
    // transferTimer_ runs faster while a paste or a transfer is going on.
    void SyncTransferTimerInterval();
    bool KeyEvent(QObject* watched, QEvent* e);
    void MouseEvent(QMouseEvent* e);
    void OpenPopupMenuAt(const QPoint& globalPos, bool markFirst);
    void CloseFindBar();
    // After a find step: the status, the select view's selection, the screen.
    void ShowFound();
    void RefreshMonitor();

    Options options_;
    ViewFrame& frame_;
    SystemClock clock_;
    QtHost host_;
    // The system's serial port (platform files), and the port factory that
    // picks it or a network port from the name.
    std::unique_ptr<SerialPort> serialPort_;
    PortFactory ports_;
    Session session_;
    // The control channel, for editors and scripts (the program only).
    std::unique_ptr<class ControlDoor> door_;
    // The configuration's extra lines the door was opened with.
    std::map<std::string, std::string> doorExtras_;

    QTimer receiveTimer_, transferTimer_, errorTimer_;
    ScreenFontSpec screenFont_;
    QFont labelFont_;
    bool started_ = false;
    bool appActive_ = false;
    // A modal dialog of the view's is open: the focus picture shows.
    bool dialogOpen_ = false;
    bool closed_ = false;
    bool popupEnabled_ = true;
    // Enter or Escape went down while the select/copy view was open: only
    // its release closes the view, not that of the Enter that chose the
    // menu item which opened it.
    bool closeKeyDownInView_ = false;
    QColor cursorColour_;
    // Shift and Caps Lock for the cursor colour, read when a key event or
    // an activation says they may have changed, not every tick.
    bool shiftHeld_ = false;
    bool capsLock_ = false;
    void ReadKeyboardState();
    void ReadKeyboardState(const QKeyEvent& e);
    // When the screen was last brought up to date.
    Millis lastScreenRefresh_ = 0;
    // Until the screen may be refreshed again, the window's other changes
    // (status line, cursor block) wait with it, so that they reach the
    // display in one frame with the screen's; a frame asked for meanwhile
    // is pending.
    bool holdFrames_ = false;
    bool framePending_ = false;
    void ReleaseFrames();
    // A refresh held back is made by refreshTimer_ when its time has come.
    void HoldFrames(Millis remaining);
    QTimer refreshTimer_;
    StatusLineView statusShown_;
    bool blinkEvaluated_ = false;

    QWidget* frameShape_ = nullptr;
    ScreenPanel* screen_ = nullptr;
    // QLabels, but the two ages: AgeLabels.
    std::array<QWidget*, 8> labels_{};
    QWidget* volumePanel_ = nullptr;
    QLabel* volumeGauge_ = nullptr;
    QPlainTextEdit* selectView_ = nullptr;
    FindBar* findBar_ = nullptr;
    class StartHint* startHint_ = nullptr;
    bool startHintDone_ = false;
    // A key pressed in the find bar that closed it: its release is the bar's.
    int swallowRelease_ = 0;
    std::unique_ptr<ByteMonitorWindow> monitorWindow_;
    // What the link went through, over the time and fill fields.
    // The note's narrowest width: the labels it covers at least.
    int linkNoteWidth_ = 0;
    QLabel* linkNote_ = nullptr;
};

}  // namespace vx
