#pragma once
// One terminal's life: the screen and its interpreters, the port and the
// threads that serve it, keys and the mouse, paste and transfers, the
// receive log and the deferred errors. The window builds one session and
// forwards its events to it; the replay tool and the tests build the same
// session with the manual clock and without threads. The session tells its
// window what happened through SessionWindow and talks to the user through
// the Host seam.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/host.h"
#include "common/session_window.h"
#include "input/hot_key_actions.h"
#include "input/key_translator.h"
#include "input/mouse_reporter.h"
#include "serial/bell_thread.h"
#include "serial/port_driver.h"
#include "serial/reconnect.h"
#include "serial/serial_port.h"
#include "serial/serial_thread.h"
#include "session/facets.h"
#include "session/remote_facet.h"
#include "session/window_tick.h"
#include "settings/config_file.h"
#include "transfer/log_commands.h"
#include "transfer/transfer_timer.h"

namespace vx {

namespace test {
class SessionProbe;
}

class Terminal;

class Session final : private HotKeyActions {
public:
    // The port is the platform's (or a test's); it must outlive the session.
    Session(Clock& clock, Host& host, SerialPort& port);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The window that shows this session; null: none (replay, tests).
    void SetWindow(SessionWindow* window) { window_ = window; }

    // The I/O thread and the bell thread; ring is called on the bell thread
    // for each bell it takes. postArrival is called on the I/O thread when
    // bytes arrived or the link failed, at most once until BytesArrived
    // runs; it must queue a call of BytesArrived on the GUI thread (empty:
    // nobody listens, the ticks find the bytes). A session without threads
    // moves bytes only through Receive and TakeSent.
    void StartThreads(std::function<void()> ring, std::function<void()> postArrival = {});

    // --- start-up and shut-down ---
    // Every stamp starts now, so nothing counts from the epoch.
    void StampAll();
    // Settings from the configuration file (the font stays with the window).
    void ApplySettings(const ConfigSettings& settings, bool loaded);
    ConfigSettings CaptureSettings(std::string_view fontName, int32_t fontSize) const;
    // The end, in the order closing the window has: the log stops taking
    // bytes and the link goes offline, then saveSettings runs, then the log
    // is closed and the port closed.
    void ShutDown(const std::function<void()>& saveSettings);

    // --- the connection ---
    // The connect command; fromMenu is false for the hot key and the
    // command line, which open a remembered port without the dialog.
    void Connect(bool fromMenu);
    // Opens this connection at once, as the quick reconnect would.
    void ConnectTo(const Connection& request);
    void Disconnect() override;
    bool Online() const;
    // The link's state and memory (last port and rate, the recent network
    // ports), to read.
    const LinkStatus& Link() const;

    // A lost link (and a quick reconnect to a port not there yet) waits
    // for the port to come back and reopens it, without a dialog; off, a
    // lost link shows its message box and stays offline.
    bool AutoReconnect() const;
    void SetAutoReconnect(bool on);
    bool WaitingForPort() const { return reconnect_.Waiting(); }
    const Reconnector& Reconnecting() const { return reconnect_; }
    // How the path test of the waiting looks for a port (tests give their own).
    void SetPathTest(Reconnector::PathExists exists) { pathExists_ = std::move(exists); }
    // Where the system tells which ports are there and what is behind them
    // (tests point it at a tree of their own), and how a port's device is
    // told (tests give their own).
    void SetPortRoots(PortRoots roots) { roots_ = std::move(roots); }
    void SetPortIdentifier(Reconnector::Identify identify) { identify_ = std::move(identify); }
    // What the Enter key sends (the menu's "Enter sends", --enter).
    EnterSends EnterKey() const { return keys_.Enter; }
    void SetEnterKey(EnterSends e) { keys_.Enter = e; }
    // Bare LFs from the device also return the carriage.
    bool LfReturnsCarriage() const;
    void SetLfReturnsCarriage(bool on);
    // An XMODEM receive asks for CRC blocks first (checksum after a second).
    bool ReceiveWithCrc() const;
    void SetReceiveWithCrc(bool on);

    // --- the ticks: receive (15 ms), transfer (its own interval), errors ---
    // The receive tick's interval while something counts down.
    static constexpr int kReceiveTickMs = 15;
    void ReceiveTick();
    void TransferTick();
    // The interval the transfer tick should run at now.
    int TransferInterval() const { return transfer_.Interval(); }
    void ErrorTick();
    // The event loop is about to wait: the terminal is not under load.
    void MarkIdle();
    // The queued call postArrival asked for: drains what arrived, and lets
    // a running transfer or the paste take its next step at once.
    void BytesArrived();
    // When the receive tick is next due, in milliseconds from now.
    int ReceiveTickDelay();
    // Whether the transfer tick has anything to do, and the error tick.
    bool TransferTickWanted() const { return transfer_.Wanted(); }
    bool ErrorPending() const;

    // --- the facets: what front ends read and change, by concern ---
    // What is drawn (text, graphics, colours, cursor block, cell size,
    // damage) and the verbs of how it looks.
    ScreenFacet& Screen() { return screen_; }
    const ScreenFacet& Screen() const { return screen_; }
    // The history's view, limit, copy and save.
    HistoryFacet& History() { return history_; }
    const HistoryFacet& History() const { return history_; }
    // The status line, the popup menu's state, refusals, the bell volume.
    StatusFacet& Status() { return status_; }
    const StatusFacet& Status() const { return status_; }
    // A replayed capture's link and paste.
    ReplayFacet& Replay() { return replay_; }
    // Finding text in the history and on the screen.
    FindFacet& Find() { return find_; }
    const FindFacet& Find() const { return find_; }
    // The receive log's commands and options.
    LogFacet& Log() { return log_; }
    const LogFacet& Log() const { return log_; }
    // The byte monitor's dump and verbs.
    MonitorFacet& Monitor() { return monitor_; }
    const MonitorFacet& Monitor() const { return monitor_; }
    // What the control channel reads and does beside the window.
    RemoteFacet& Remote() { return remote_; }
    // Keys and the mouse (the window maps its events onto these).
    KeyTranslator& Keys() { return keys_; }
    MouseReporter& Mouse() { return mouse_; }

    // --- commands of the popup menu ---
    void PasteFromClipboard() override;
    void PasteFromFile();
    void CancelPaste() override;
    void ClearGraphics();
    void ClearText();
    void DiscardReceived() override;
    void Reset();

    // --- the terminal's own messages ---
    // A short note on the status line, where the link note is, for a few
    // seconds (a break sent, a log started, a transfer's end); detail is
    // its tooltip. A newer note replaces an older one.
    void Note(std::string_view text, std::string_view detail = {}) override;

    // --- bytes without the I/O thread (replay, tests) ---
    // Stores what RxBuffer has room for, as the I/O thread would; returns
    // how many bytes were taken.
    size_t Receive(std::span<const uint8_t> bytes);
    // Drains RxBuffer through the interpreters without a budget.
    void DrainAll();
    // Everything queued for the device since the last call.
    std::string TakeSent();
    // Received bytes not drained yet.
    int32_t ReceivedWaiting() const;
    // Called when a reply finds the transmit queue full (empty: none), so a
    // session without the I/O thread can empty it.
    void SetSendOverflow(std::function<void()> overflow);

    Clock& SessionClock() { return clock_; }
    Host& SessionHost() { return host_; }

private:
    // HotKeyActions: the session does what it owns and passes the rest on.
    bool SelectViewShown() const override { return window_ && window_->SelectViewShown(); }
    void CloseSelectView() override;
    void OpenPopupMenuAtPointer() override;
    void ToggleReceiveLog() override { log_.Toggle(); }
    void Connect() override { Connect(false); }
    void SetDoubleBuffered(bool on) override;
    void ShowBellVolumePanel(std::string_view gauge) override;
    std::optional<std::string> AskControlString(std::string_view caption, std::string_view prompt) override;
    std::string ScreenFontName() const override;
    bool ToggleLampTest() override;
    int32_t StepBellVolume(int32_t delta) override;

    // Opens the chosen connection; true when the link went online (a port
    // that opens slowly opens in the background: false, and ConnectStep
    // tells the end).
    bool Open(const Connection& choice);
    void OpenedOnPurpose(const std::string& port, const Connection& good);
    // The background open of a port that may wait on a server: the note,
    // keys typed meanwhile, and at each tick what came of it. quiet: the
    // reconnect's own open, whose end Reopen hands to the reconnect.
    void BeginConnecting(const std::string& port, bool quiet);
    void EndConnecting(bool online);
    void ConnectStep();
    // Ctrl+Space, DISCONNECT, closing the window: an open on purpose stops.
    void StopConnecting();
    // The reconnect's open: at once, or in the background step by step.
    int Reopen(const Connection& target);
    // What device opened at port; a port that cannot be found again gives
    // the remembered connection back to good, the one before it.
    void NoteOpenedDevice(const std::string& port, const Connection& good);
    // The waiting for a lost port, in the receive tick: takes a link
    // failure the I/O thread posted, and reopens the port when it is back.
    void ReconnectStep();
    void StartWaiting(const Connection& target, std::string detail, std::optional<PortIdentity> device = std::nullopt);
    // The note while waiting: what is at the path, refreshed as it changes.
    void ShowWaitingNote();
    // "ports here: /dev/ttyACM0, /dev/ttyS0", or "no ports here".
    std::string PresentPortsText() const;
    void StopWaiting();
    void SetLinkNote(std::string note, std::string detail = {});
    // Before the port closes on purpose: the paste stops, a transfer ends
    // with CAN CAN, which the I/O thread is given up to kCanFlushMs to write.
    void EndTransfersForClose();
    static constexpr Millis kCanFlushMs = 500;
    // The link came up (opened, or reopened after a loss): escape sequences
    // time out from now, and a display held on the last link does not hold
    // this one.
    void LinkCameUp();

    // Tests reach the terminal through a probe of their own.
    friend class test::SessionProbe;

    Clock& clock_;
    Host& host_;
    SerialPort& port_;
    SessionWindow* window_ = nullptr;
    // The terminal stays behind the session: front ends never see its type.
    std::unique_ptr<Terminal> ownTerm_;
    Terminal& term_;
    WindowTick windowTick_{term_};
    ScreenFacet screen_{term_, windowTick_};
    HistoryFacet history_{term_};
    StatusFacet status_{term_, windowTick_};
    ReplayFacet replay_{term_};
    PortDriver portDriver_;
    KeyTranslator keys_;
    MouseReporter mouse_;
    TransferTimer transfer_;
    LogCommands logCommands_;
    FindFacet find_{term_};
    TapFeed tapFeed_;
    LogFacet log_{term_, logCommands_, tapFeed_};
    MonitorFacet monitor_{tapFeed_, host_};
    RemoteFacet remote_{term_, transfer_, tapFeed_, keys_};
    ArrivalSignal arrivals_;
    std::unique_ptr<BellThread> bellThread_;
    std::unique_ptr<SerialIoThread> ioThread_;
    Reconnector::PathExists pathExists_;
    PortRoots roots_;
    Reconnector::Identify identify_;
    Reconnector reconnect_;
    int shownRefusal_ = 0;
    // The device behind the port that opened last, and the waiting note's
    // state as last shown.
    std::optional<PortIdentity> openedDevice_;
    Reconnector::State shownWaitState_ = Reconnector::State::Idle;
    Millis presentPortsStamp_ = 0;
    // The background open's: the good connection before it, whether it is
    // the reconnect's, and the reconnect's result not taken yet.
    Connection connectGood_;
    bool quietConnect_ = false;
    std::optional<int> quietResult_;
};

}  // namespace vx
