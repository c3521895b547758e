#pragma once
// MainWindow: the status line, the framed screen, the popup menu and the
// three timers around one Session. It forwards keys, the mouse and the
// menu's commands to the session, paints what the session's terminal shows
// and carries out what the session asks of its window.
#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "common/clock.h"
#include "common/session_window.h"
#include "qt_host.h"
#include "screen_font.h"
#include "serial/port_factory.h"
#include "session/session.h"
#ifdef _WIN32
#include "serial/win32_port.h"
#else
#include "serial/posix_port.h"
#endif
#include "terminal/status_line.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace vx {

class ScreenPanel;
class ByteMonitorWindow;
class FindBar;

class MainWindow final : public QWidget, public SessionWindow {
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

    explicit MainWindow(Options options);
    ~MainWindow() override;

    Session& TerminalSession() { return session_; }
    QtHost& HostSeam() { return host_; }
    ScreenPanel* Screen() const { return screen_; }
    QWidget* StatusWidget(StatusField f) const { return labels_[StatusLineView::IndexOf(f)]; }
    // What a status field reads now.
    QString StatusText(StatusField f) const;
    QLabel* LinkNoteWidget() const { return linkNote_; }
    QMenu* PopupMenu() const { return popup_; }
    QPlainTextEdit* SelectView() const { return selectView_; }
    QWidget* VolumePanel() const { return volumePanel_; }
    ByteMonitorWindow* MonitorWindow() const { return monitorWindow_.get(); }
    const ScreenFontSpec& ScreenFont() const { return screenFont_; }
    bool AppActive() const { return appActive_; }
    bool DialogOpen = false;

    // The program's own path with its extension replaced by ".pal".
    static QString DefaultPalettePath();

    // --- start-up and shut-down ---
    void StartUp();
    void OnActivated();
    void OnDeactivated();
    void OnIdle();
    void ShutDown();
    // Closes the window for a signal: whatever goes wrong on the way out
    // (a settings file that cannot be written) goes to standard error, for
    // no box may hold the program up.
    void CloseForSignal();

    // --- timers ---
    // receiveTimer runs once per tick, set each time for when the next tick
    // is due; transferTimer and errorTimer run only while they have work.
    void ReceiveTick();
    void TransferTick();
    void ErrorTick();
    QTimer receiveTimer, transferTimer, errorTimer;
    // The I/O thread's notification: bytes arrived or the link failed.
    void BytesArrived();
    // Brings the three timers in line with what the session needs now:
    // after every tick, arrival, key, mouse event and menu command.
    void SyncTimers();
    // The start hint over the empty screen, until the first connect or the
    // first character on the screen.
    void UpdateStartHint();

    // --- geometry ---
    void MeasureCell();
    void LayoutWindow();
    void ChooseScreenFont();
    // The dialog's answer: a proportional face is refused with a message.
    bool UseDialogFont(const QFont& chosen);
    // The font limits of the "screen font" command for a font from the
    // configuration file: true when its cells are wide enough and the
    // window fits on the screen.
    bool ScreenFontFits(const ScreenFontSpec& font) const;
    // The font change after the dialog; false when it was refused.
    bool ApplyScreenFont(const ScreenFontSpec& font);

    // --- popup menu ---
    void PreparePopupMenu();
    void ConnectCommand(bool fromMenu);
    void DisconnectCommand();
    void PasteCommand(bool fromFile);
    void CancelPasteCommand();
    void ShowSelectView();
    void ChooseFontColour(int choice);
    void ChooseDimmableText(int mode);
    void OpenPaletteEditor();
    void ClearCommand(int item);
    // "byte monitor": the monitor's window beside this one, or closed.
    void ShowByteMonitor(bool shown);
    // "find…" and Ctrl+Shift+F: the find bar over the screen (or over the
    // select/copy view, which it then searches).
    void OpenFindBar();
    void CloseFindBar();
    FindBar* FindBarWidget() const { return findBar_; }
    void ChooseDiagnostics(int item);
    void ExitCommand();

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
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void BuildWidgets();
    void BuildPopupMenu();
    void ReadPaletteFile();
    void PaintFrameColour();
    void CentreOnWorkArea();
    // Writes what differs between the shown label and the new one.
    void ShowStatusLabel(StatusField f, const StatusLabel& label);
    void ApplyStatusColour(StatusField f, std::optional<Rgb> colour);
    void ShowLinkNote(const StatusLabel& note, const std::string& detail);
    void LoadConfiguration();
    void OpenControlDoor();
    void MarkColourMenus();
    void FadeOut();
    // transferTimer runs faster while a paste or a transfer is going on.
    void SyncTransferTimerInterval();
    bool KeyEvent(QObject* watched, QEvent* e);
    void MouseEvent(QMouseEvent* e);
    void OpenPopupMenuAt(const QPoint& globalPos);

    Options options_;
    SystemClock clock_;
    QtHost host_;
#ifdef _WIN32
    Win32SerialPort serialPort_;
#else
    PosixSerialPort serialPort_;
#endif
    // Picks the serial port or a network port from the name.
    PortFactory ports_{serialPort_};
    Session session_;
    // The control channel, for editors and scripts (the program only).
    std::unique_ptr<class ControlDoor> door_;

    ScreenFontSpec screenFont_;
    QFont labelFont_;
    bool firstActivation_ = true;
    bool appActive_ = false;
    bool destroyed_ = false;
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
    // Brings the screen up to date, at most every 30 ms and not while the
    // drawing is suspended for a backlog; a refresh held back
    // is made by refreshTimer_ when its time has come.
    void RefreshScreen();
    void HoldFrames(Millis remaining);
    QTimer refreshTimer_;
    StatusLineView statusShown_;
    bool blinkEvaluated_ = false;
    std::string configPath_;
    // The extra settings as loaded.
    std::map<std::string, std::string> configExtras_;
    // False when the file at start-up could neither be read nor kept:
    // writing it at exit would lose it.
    bool saveConfigAtExit_ = true;

    QWidget* frame_ = nullptr;
    ScreenPanel* screen_ = nullptr;
    // QLabels, but the two ages: AgeLabels.
    std::array<QWidget*, 8> labels_{};
    QWidget* volumePanel_ = nullptr;
    QLabel* volumeGauge_ = nullptr;
    QPlainTextEdit* selectView_ = nullptr;
    int bevelHeight_ = 0;

    QMenu* popup_ = nullptr;
    QAction* connectItem_ = nullptr;
    QAction* disconnectItem_ = nullptr;
    QAction* logToFileItem_ = nullptr;
    QAction* stopLoggingItem_ = nullptr;
    QAction* pasteMenu_ = nullptr;
    QAction* pasteClipboardItem_ = nullptr;
    QAction* pasteFileItem_ = nullptr;
    QAction* cancelPasteItem_ = nullptr;
    QAction* autoReconnectItem_ = nullptr;
    QAction* lfReturnsCarriageItem_ = nullptr;
    QAction* receiveCrcItem_ = nullptr;
    QAction* xmodemSendItem_ = nullptr;
    QAction* xmodemReceiveItem_ = nullptr;
    QAction* monitorItem_ = nullptr;
    FindBar* findBar_ = nullptr;
    class StartHint* startHint_ = nullptr;
    bool startHintDone_ = false;
    // A key pressed in the find bar that closed it: its release is the bar's.
    int swallowRelease_ = 0;
    // After a find step: the status, the select view's selection, the screen.
    void ShowFound();
    QAction* logTimestampsItem_ = nullptr;
    QAction* logRawItem_ = nullptr;
    std::unique_ptr<ByteMonitorWindow> monitorWindow_;
    // The command line's choices, after the configuration file's.
    void ApplyStartOptions();
    void RefreshMonitor();
    // What the link went through, over the time and fill fields.
    // The note's narrowest width: the labels it covers at least.
    int linkNoteWidth_ = 0;
    QLabel* linkNote_ = nullptr;
    std::array<QAction*, 8> fontColourItems_{};
    std::array<QAction*, 3> dimmableTextItems_{};
    std::array<QAction*, 4> historyLinesItems_{};
    std::array<QAction*, 3> diagnosticsItems_{};
    std::array<QAction*, 3> enterSendsItems_{};
};

}  // namespace vx
