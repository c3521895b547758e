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
#include "session/session_facets.h"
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
    // bytes arrived or the link failed, at most once until
    // Ticks().BytesArrived runs; it must queue that call on the GUI thread
    // (empty: nobody listens, the ticks find the bytes). A session without
    // threads moves bytes only through Bytes().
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
    // The connection, its waiting for a lost port, and the line's options.
    LinkFacet& Link() { return link_; }
    const LinkFacet& Link() const { return link_; }
    // How ports are found and told apart (tests give their own).
    PortsFacet& Ports() { return ports_; }
    // The receive, transfer and error ticks, and the bytes that arrived.
    TickFacet& Ticks() { return ticks_; }
    const TickFacet& Ticks() const { return ticks_; }
    // The popup menu's commands: paste, clear, discard, reset.
    CommandFacet& Commands() { return commands_; }
    // Bytes without the I/O thread (replay, tests).
    ByteFacet& Bytes() { return bytes_; }
    const ByteFacet& Bytes() const { return bytes_; }
    // Keys and the mouse (the window maps its events onto these).
    KeyTranslator& Keys() { return keys_; }
    MouseReporter& Mouse() { return mouse_; }

private:
    // HotKeyActions: the session does what it owns and passes the rest on.
    bool SelectViewShown() const override { return window_ && window_->SelectViewShown(); }
    void CloseSelectView() override;
    void OpenPopupMenuAtPointer() override;
    void ToggleReceiveLog() override { log_.Toggle(); }
    void Connect() override { link_.Connect(false); }
    void Disconnect() override { link_.Disconnect(); }
    void PasteFromClipboard() override { commands_.PasteFromClipboard(); }
    void CancelPaste() override { commands_.CancelPaste(); }
    void DiscardReceived() override { commands_.DiscardReceived(); }
    void Note(std::string_view text, std::string_view detail) override { status_.Note(text, detail); }
    void SetDoubleBuffered(bool on) override;
    void ShowBellVolumePanel(std::string_view gauge) override;
    std::optional<std::string> AskControlString(std::string_view caption, std::string_view prompt) override;
    std::string ScreenFontName() const override;
    bool ToggleLampTest() override;
    int32_t StepBellVolume(int32_t delta) override;

    // Tests reach the terminal through a probe of their own.
    friend class test::SessionProbe;

    Clock& clock_;
    Host& host_;
    SerialPort& port_;
    SessionWindow* window_ = nullptr;
    // The terminal stays behind the session: front ends never see its type.
    std::unique_ptr<Terminal> ownTerm_;
    Terminal& term_;
    WindowTick windowTick_;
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
    PortsFacet ports_{port_};
    LinkFacet link_{clock_, host_, port_, term_, portDriver_, transfer_, keys_, ports_, status_, ioThread_};
    TickFacet ticks_{clock_, host_, term_, windowTick_, window_, tapFeed_, transfer_, arrivals_, link_};
    CommandFacet commands_{term_, transfer_, status_};
    ByteFacet bytes_{clock_, term_, tapFeed_};
};

}  // namespace vx
