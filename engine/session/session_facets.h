#pragma once
// The session's own operations as facets, beside the terminal's in
// facets.h: the link and its options, the platform seams that find ports,
// the ticks that pump bytes, the popup menu's commands, and bytes moved
// without the I/O thread. Front ends reach the session only through these
// and the facets of facets.h. The bodies are in session.cpp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/host.h"
#include "common/session_window.h"
#include "input/key_translator.h"
#include "serial/connection.h"
#include "serial/link_state.h"
#include "serial/port_identity.h"
#include "serial/reconnect.h"

namespace vx {

class ArrivalSignal;
class PortDriver;
class SerialIoThread;
class SerialPort;
class StatusFacet;
class TapFeed;
class Terminal;
class TransferTimer;
class WindowTick;

// How ports are found and told apart: whether a path is there, where the
// system lists its ports and what is behind them. Tests give their own.
class PortsFacet {
public:
    explicit PortsFacet(SerialPort& port);

    void SetPathTest(Reconnector::PathExists exists) { exists_ = std::move(exists); }
    void SetRoots(PortRoots roots) { roots_ = std::move(roots); }
    void SetIdentifier(Reconnector::Identify identify) { identify_ = std::move(identify); }

    bool Exists(const std::string& path) const { return exists_(path); }
    PortIdentity Identify(const std::string& path) const { return identify_(path); }
    const PortRoots& Roots() const { return roots_; }

private:
    Reconnector::PathExists exists_;
    PortRoots roots_;
    Reconnector::Identify identify_;
};

// The connection: connect, disconnect, the link's state, the waiting for a
// lost port, and the options of how the line is spoken.
class LinkFacet {
public:
    LinkFacet(Clock& clock, Host& host, SerialPort& port, Terminal& term, PortDriver& portDriver,
              TransferTimer& transfer, KeyTranslator& keys, PortsFacet& ports, StatusFacet& status,
              const std::unique_ptr<SerialIoThread>& ioThread);

    // The connect command; fromMenu is false for the hot key and the
    // command line, which open a remembered port without the dialog.
    void Connect(bool fromMenu);
    // Opens this connection at once, as the quick reconnect would.
    void ConnectTo(const Connection& request);
    void Disconnect();
    bool Online() const;
    // The link's state and memory (last port and rate, the recent network
    // ports), to read.
    const LinkStatus& Status() const;

    // A lost link (and a quick reconnect to a port not there yet) waits
    // for the port to come back and reopens it, without a dialog; off, a
    // lost link shows its message box and stays offline.
    bool AutoReconnect() const;
    void SetAutoReconnect(bool on);
    bool WaitingForPort() const { return reconnect_.Waiting(); }
    const Reconnector& Reconnecting() const { return reconnect_; }
    // A port is being opened in the background (a network server reached),
    // or a cancelled open has not left yet.
    bool Connecting() const;

    // What the Enter key sends (the menu's "Enter sends", --enter).
    EnterSends EnterKey() const { return keys_.Enter; }
    void SetEnterKey(EnterSends e) { keys_.Enter = e; }
    // Bare LFs from the device also return the carriage.
    bool LfReturnsCarriage() const;
    void SetLfReturnsCarriage(bool on);
    // An XMODEM receive asks for CRC blocks first (checksum after a second).
    bool ReceiveWithCrc() const;
    void SetReceiveWithCrc(bool on);

private:
    friend class Session;
    friend class TickFacet;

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

    Clock& clock_;
    Host& host_;
    SerialPort& port_;
    Terminal& term_;
    PortDriver& portDriver_;
    TransferTimer& transfer_;
    KeyTranslator& keys_;
    PortsFacet& ports_;
    StatusFacet& status_;
    const std::unique_ptr<SerialIoThread>& ioThread_;
    Reconnector reconnect_;
    int shownRefusal_ = 0;
    // The device behind the port that opened last, and the waiting note's
    // state as last shown.
    std::optional<PortIdentity> openedDevice_;
    Reconnector::State shownWaitState_ = Reconnector::State::Idle;
    Millis presentPortsStamp_ = 0;
    // The background open's: the good connection before it, whether it is
    // the reconnect's, the waiting note's detail before it, and the
    // reconnect's result not taken yet.
    Connection connectGood_;
    bool quietConnect_ = false;
    std::string waitingDetail_;
    std::optional<int> quietResult_;
};

// The ticks that move the session on: receive (15 ms), transfer (its own
// interval), errors; and the queued call of bytes that arrived.
class TickFacet {
public:
    TickFacet(Clock& clock, Host& host, Terminal& term, WindowTick& windowTick, SessionWindow* const& window,
              TapFeed& tapFeed, TransferTimer& transfer, ArrivalSignal& arrivals, LinkFacet& link)
        : clock_(clock),
          host_(host),
          term_(term),
          windowTick_(windowTick),
          window_(window),
          tapFeed_(tapFeed),
          transfer_(transfer),
          arrivals_(arrivals),
          link_(link) {}

    // The receive tick's interval while something counts down.
    static constexpr int kReceiveTickMs = 15;
    void Receive();
    void Transfer();
    // The interval the transfer tick should run at now.
    int TransferInterval() const;
    void Error();
    // The event loop is about to wait: the terminal is not under load.
    void MarkIdle();
    // The queued call postArrival asked for: drains what arrived, and lets
    // a running transfer or the paste take its next step at once.
    void BytesArrived();
    // When the receive tick is next due, in milliseconds from now.
    int ReceiveDelay();
    // Whether the transfer tick has anything to do, and the error tick.
    bool TransferWanted() const;
    bool ErrorPending() const;

private:
    Clock& clock_;
    Host& host_;
    Terminal& term_;
    WindowTick& windowTick_;
    SessionWindow* const& window_;
    TapFeed& tapFeed_;
    TransferTimer& transfer_;
    ArrivalSignal& arrivals_;
    LinkFacet& link_;
};

// The popup menu's commands: the paste, clearing, discarding, the reset.
class CommandFacet {
public:
    CommandFacet(Terminal& term, TransferTimer& transfer, StatusFacet& status)
        : term_(term), transfer_(transfer), status_(status) {}

    void PasteFromClipboard();
    void PasteFromFile();
    void CancelPaste();
    void ClearGraphics();
    void ClearText();
    void DiscardReceived();
    void Reset();

private:
    Terminal& term_;
    TransferTimer& transfer_;
    StatusFacet& status_;
};

// Bytes without the I/O thread (replay, tests).
class ByteFacet {
public:
    ByteFacet(Clock& clock, Terminal& term, TapFeed& tapFeed) : clock_(clock), term_(term), tapFeed_(tapFeed) {}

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

private:
    Clock& clock_;
    Terminal& term_;
    TapFeed& tapFeed_;
};

}  // namespace vx
