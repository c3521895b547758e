/*
 * Builds a session out of its terminal, port driver, threads and facets, and runs the link's life
 * from connecting to closing. The receive tick drives it: it takes the tapped bytes, steps a
 * background open, then the reconnect, and then lets the pump drain what was received. A slow open
 * started by the user ends in ConnectStep; one started by the reconnect leaves its result there
 * for Reopen to collect. Both kinds share ConnectingTo, and quietConnect_ tells them apart. The
 * byte methods at the end do the port thread's work for a session without threads.
 */
#include "session/session.h"

#include "serial/connect_flow.h"
#include "terminal/component_parts.h"
#include "serial/deferred_errors.h"
#include "serial/port_list.h"
#include "terminal/terminal.h"

namespace vx {

// Members are built in the order the class declares them, not the order listed here. ownTerm_ must
// therefore be declared before term_, and term_ before the parts that are handed pieces of it.
Session::Session(Clock& clock, Host& host, SerialPort& port)
    : clock_(clock),
      host_(host),
      port_(port),
      ownTerm_(std::make_unique<Terminal>(clock, host)),
      term_(*ownTerm_),
      windowTick_({term_.text, term_.pump, term_.link, term_.note, term_.paste}),
      portDriver_(clock, host, port, term_.link),
      keys_(term_, *this),
      mouse_(term_, *this),
      transfer_(PasteParts(term_), TransferTimerParts(term_)),
      logCommands_(LogParts(term_)),
      tapFeed_(clock_, term_.log) {
    term_.port = &port_;
    // The callback looks up link_ only when it is called, after construction has finished.
    portDriver_.SetPresentPorts([this] { return link_.PresentPortsText(); });
}

// A name the port claims as its own is asked of the port and identified as a network port; any
// other is looked up as a path on the system. Both callbacks hold references, and identify_ also
// holds this, so the facet must stay where it was built.
PortsFacet::PortsFacet(SerialPort& port)
    : exists_([&port](const std::string& path) { return port.OwnsName(path) ? port.Present(path) : PortExists(path); }),
      identify_([this, &port](const std::string& path) {
          return port.OwnsName(path) ? PortIdentity::OfKind(PortIdentity::Kind::Network) : IdentifyPort(path, roots_);
      }) {}

// The I/O thread's pointer is taken by reference because it is still null here; StartThreads fills
// it later. The reconnect gets its view of the world through three callbacks: is the path there,
// open it, and which device is it.
LinkFacet::LinkFacet(Clock& clock, Host& host, SerialPort& port, Terminal& term, PortDriver& portDriver,
                     TransferTimer& transfer, KeyTranslator& keys, PortsFacet& ports, StatusFacet& status,
                     const std::unique_ptr<SerialIoThread>& ioThread)
    : clock_(clock),
      host_(host),
      port_(port),
      term_(term),
      portDriver_(portDriver),
      transfer_(transfer),
      keys_(keys),
      ports_(ports),
      status_(status),
      ioThread_(ioThread),
      reconnect_([this](const std::string& path) { return ports_.Exists(path); },
                 [this](const Connection& t) { return Reopen(t); },
                 [this](const std::string& path) { return ports_.Identify(path); }) {}

// The program ends with its threads still running (they may sit in a port
// call); only a session that is destroyed early, as in the tests, stops them.
Session::~Session() {
    // The callback holds a bare pointer to the bell thread, so it goes before that thread does.
    // The threads are detached and cannot be joined; StopForTest waits for each to leave its loop
    // before the members it uses are destroyed.
    term_.text.BellRaised = nullptr;
    if (bellThread_) bellThread_->StopForTest();
    if (ioThread_) ioThread_->StopForTest();
}

static_assert(TickFacet::kReceiveTickMs == ReceivePump::kTickMs);

bool LinkFacet::Online() const { return term_.Online(); }
const LinkStatus& LinkFacet::Status() const { return term_.link; }
bool LinkFacet::AutoReconnect() const { return term_.link.AutoReconnect; }
bool LinkFacet::LfReturnsCarriage() const { return term_.text.LfReturnsCarriage; }
void LinkFacet::SetLfReturnsCarriage(bool on) { term_.text.LfReturnsCarriage = on; }
bool LinkFacet::ReceiveWithCrc() const { return term_.pump.Transfers.ReceiveWithCrc; }
void LinkFacet::SetReceiveWithCrc(bool on) { term_.pump.Transfers.ReceiveWithCrc = on; }
bool TickFacet::ErrorPending() const { return term_.errors.ErrorCode.load(std::memory_order_acquire) != 0; }
void CommandFacet::Reset() { term_.ResetTerminal(false); }
int32_t ByteFacet::ReceivedWaiting() const { return term_.rings.RxLevel(); }
void ByteFacet::SetSendOverflow(std::function<void()> overflow) { term_.rings.SetSendOverflow(std::move(overflow)); }

void Session::StartThreads(std::function<void()> ring, std::function<void()> postArrival) {
    // The thread object must exist before BellRaised can point at it. In the same way, the poster
    // is set before the I/O thread starts, so the first arrival already has somewhere to go.
    bellThread_ = std::make_unique<BellThread>(clock_, term_.text.BellCount, std::move(ring), true);
    term_.text.BellRaised = [bell = bellThread_.get()] { bell->Wake(); };
    bellThread_->Start();
    arrivals_.SetPoster(std::move(postArrival));
    ioThread_ = std::make_unique<SerialIoThread>(clock_, port_, term_.rings, term_.link, term_.errors, &arrivals_,
                                                 &tapFeed_.Tap());
    ioThread_->Start();
}

// ---------------------------------------------------------------- start-up

void Session::StampAll() {
    // One clock reading serves all the stamps, so times measured from them start out equal.
    const Millis now = clock_.Now();
    LinkStatus& link = term_.link;
    link.RxStamp = now;
    link.TxStamp = now;
    link.ConnectStamp = now;
    link.CycleStamp = now;
    term_.escapes.Mark(now);
    term_.paste.PasteStart = now;
    term_.paste.PasteLastSend = now;
    term_.paste.PasteCrTime = now;
    term_.pump.KeyTyped(now);
    term_.pump.MarkIdle(now);
}

void Session::ApplySettings(const ConfigSettings& settings, bool loaded) {
    ApplyConfig(settings, loaded, term_);
    windowTick_.SetBellVolume(settings.BellVolume);
    // A missing setting counts as "cr", and a word that cannot be parsed gives Cr as well.
    keys_.Enter = ParseEnterSends(ExtraText(settings, kEnterSendsKey, "cr")).value_or(EnterSends::Cr);
}

// The counterpart of ApplySettings: bell volume and Enter live outside the terminal and are added
// by hand. A setting handled in only one of the two would not survive a save and a load.
ConfigSettings Session::CaptureSettings(std::string_view fontName, int32_t fontSize) const {
    ConfigSettings s = CaptureConfig(term_, fontName, fontSize);
    s.BellVolume = windowTick_.BellVolume();
    SetExtra(s, kEnterSendsKey, EnterSendsWord(keys_.Enter));
    return s;
}

void Session::ShutDown(const std::function<void()>& saveSettings) {
    link_.StopWaiting();
    link_.StopConnecting();
    // Has to run while the link still counts as online, since it does not wait for the send queue
    // to empty once offline. LinkState is set to offline only after it.
    link_.EndTransfersForClose();
    term_.log.SetActive(false);
    term_.link.LinkState.store(kOffline, std::memory_order_release);
    if (saveSettings) saveSettings();
    term_.log.StopAndClose();
    portDriver_.ClosePort();
}

// -------------------------------------------------------------- connection

void LinkFacet::Connect(bool fromMenu) {
    // Ctrl+Space while connecting or waiting for a port stops that;
    // CONNECT goes on to the dialog.
    if (!term_.link.ConnectingTo.empty() && !quietConnect_) {
        // Reached only for an open the user started; one started by the reconnect is left for the
        // next check.
        StopConnecting();
        if (!fromMenu) return;
    }
    if (reconnect_.Waiting()) {
        // Also cancels the reconnect's own background open, if one is running.
        StopWaiting();
        if (!fromMenu) return;
    }
    // A stopped open still leaving holds the port: the look below asks it.
    portDriver_.WaitForJob();
    // The plan either refuses, asks for the dialog or names a remembered connection. Leaving the
    // dialog without a choice ends the call with nothing opened.
    ConnectPlan plan = PlanConnect(term_.link, term_.errors, clock_.Now(), fromMenu);
    switch (plan.step) {
        case ConnectStep::Refused: return;
        case ConnectStep::ShowDialog:
            if (!host_.ChooseConnection(plan.choice)) return;
            break;
        case ConnectStep::OpenRemembered:
            // A board not plugged in yet is waited for, not reported; a name
            // that can never open is refused at once.
            if (term_.link.AutoReconnect && !ports_.Exists(plan.choice.port) &&
                port_.Refusal(port_.DevicePath(plan.choice.port)).empty()) {
                // No device identity goes along, because none has been seen at this port yet.
                // ReconnectStep learns it when the port opens.
                StartWaiting(plan.choice, plan.choice.port + " is not there yet; it opens when it comes");
                return;
            }
            break;
    }
    Open(plan.choice);
}

void LinkFacet::ConnectTo(const Connection& request) {
    // Connect plans from the link's state, so the request is handed over through Last. The rules
    // of Ctrl+Space apply: during a wait or a user's open, the call stops that and opens nothing.
    term_.link.Last = request;
    Connect(false);
}

// True only when the port is open on return. A slow open that was merely started also gives false;
// ConnectStep brings it to its end.
bool LinkFacet::Open(const Connection& choice) {
    const LineFormat f = ParseLineFormat(choice.format);
    SetLinkNote({});
    LinkStatus& link = term_.link;
    // Copied before the open, which may replace link.Good. NoteOpenedDevice puts it back if the
    // new port is not worth remembering.
    const Connection good = link.Good;
    if (port_.OpensSlowly(choice.port)) {
        if (portDriver_.StartOpen(choice.port, choice.baud, f.dataBits, f.parity, f.stopBits, choice.flow, false)) {
            connectGood_ = good;
            BeginConnecting(choice.port, false);
        }
        return false;
    }
    if (!portDriver_.OpenPort(choice.port, choice.baud, f.dataBits, f.parity, f.stopBits, choice.flow)) return false;
    OpenedOnPurpose(choice.port, good);
    return true;
}

void LinkFacet::OpenedOnPurpose(const std::string& port, const Connection& good) {
    NoteOpenedDevice(port, good);
    LinkCameUp();
    if (const std::string note = port_.OpenNote(); !note.empty()) status_.Note(note);
}

bool LinkFacet::Connecting() const { return portDriver_.Opening(); }

void LinkFacet::BeginConnecting(const std::string& port, bool quiet) {
    LinkStatus& link = term_.link;
    quietConnect_ = quiet;
    // Saved before the note is replaced below. When a quiet open fails, Reopen shows the waiting
    // note again with this detail.
    waitingDetail_ = link.LinkNoteDetail;
    link.ConnectingTo = port;
    // Keys left over from an earlier attempt must not reach this device.
    link.TypeAhead.clear();
    // The status line's times count from here while it runs.
    const Millis now = clock_.Now();
    link.RxStamp.store(now, std::memory_order_release);
    link.TxStamp.store(now, std::memory_order_release);
    SetLinkNote(ConnectingText(port),
                "Keys typed meanwhile are sent once it is online; Ctrl+Space or DISCONNECT stops it.");
}

void LinkFacet::EndConnecting(bool online) {
    LinkStatus& link = term_.link;
    // The keys typed while connecting are queued only if the link came up; in either case they are
    // then forgotten.
    if (online && !link.TypeAhead.empty()) term_.rings.SendText(link.TypeAhead);
    link.ConnectingTo.clear();
    link.TypeAhead.clear();
}

void LinkFacet::StopConnecting() {
    LinkStatus& link = term_.link;
    // A quiet open belongs to the reconnect and is ended by StopWaiting.
    if (link.ConnectingTo.empty() || quietConnect_) return;
    // Copied because EndConnecting clears the name, which the note still needs.
    const std::string port = link.ConnectingTo;
    portDriver_.CancelOpen();
    EndConnecting(false);
    // Said for a few seconds: the link note is for what still goes on.
    SetLinkNote({});
    status_.Note(StoppedConnectingText(port));
}

void LinkFacet::ConnectStep() {
    using Stage = PortDriver::OpenStage;
    if (!portDriver_.Opening()) return;
    const Stage stage = portDriver_.StepOpen();
    // These stages have no result yet; any other is final and is handled once below.
    if (stage == Stage::Running || stage == Stage::Stopping || stage == Stage::Idle) return;
    if (quietConnect_) {
        // The reconnect takes it at its step, in this tick.
        quietResult_ = stage == Stage::Online ? 0 : portDriver_.OpenError();
        return;
    }
    // EndConnecting clears the name, so it is copied for OpenedOnPurpose.
    const std::string port = term_.link.ConnectingTo;
    EndConnecting(stage == Stage::Online);
    SetLinkNote({});
    if (stage == Stage::Online) OpenedOnPurpose(port, connectGood_);
}

// Called by the reconnect, perhaps many times for one open. A fast port answers at once. For a
// slow one the first call starts the open and returns kOpening, further calls return kOpening
// while it runs, and the call after ConnectStep has stored a result returns that: 0 when online,
// otherwise the error code.
int LinkFacet::Reopen(const Connection& target) {
    const LineFormat f = ParseLineFormat(target.format);
    if (!port_.OpensSlowly(target.port))
        return portDriver_.OpenQuietly(target.port, target.baud, f.dataBits, f.parity, f.stopBits, target.flow);
    if (quietResult_) {
        const int result = *quietResult_;
        // Taken once: the next call after a failure starts a new open.
        quietResult_.reset();
        EndConnecting(result == 0);
        // BeginConnecting had put its own text in the note, so the waiting note is rebuilt with
        // the reason and the saved detail.
        if (result != 0) SetLinkNote(WaitingText(target.port) + " (" + port_.MessageText(result) + ")", waitingDetail_);
        return result;
    }
    // A cancelled open still leaving is waited out first.
    if (portDriver_.Opening()) return Reconnector::kOpening;
    if (!portDriver_.StartOpen(target.port, target.baud, f.dataBits, f.parity, f.stopBits, target.flow, true))
        return portDriver_.OpenError();
    BeginConnecting(target.port, true);
    return Reconnector::kOpening;
}

void LinkFacet::LinkCameUp() {
    // Marked with the time of the connect, not of this call. A hold set before the link came up is
    // lifted, so it does not keep the new link's text back.
    term_.escapes.Mark(term_.link.ConnectStamp);
    term_.pump.SetHold(false);
}

void LinkFacet::NoteOpenedDevice(const std::string& port, const Connection& good) {
    // Kept even for a port that is not worth remembering: after a lost link, ReconnectStep waits
    // for this device.
    openedDevice_ = ports_.Identify(port);
    if (WorthRemembering(*openedDevice_)) return;
    // Its number goes to another program's pty once it is closed: the file
    // keeps the last port that can be found again.
    LinkStatus& link = term_.link;
    link.Good = good;
}

// A device in the middle of a transfer is told to stop (CAN CAN) before
// the port closes, so it does not sit waiting for blocks that never come.
void LinkFacet::EndTransfersForClose() {
    transfer_.paste.CancelPaste();
    // Without an abandoned transfer, or without a link, there are no stop bytes to wait for.
    if (!transfer_.Abandon() || !term_.Online()) return;
    const Millis start = clock_.Now();
    // Waits until the send ring is empty and the sender is no longer busy, for at most about
    // kCanFlushMs. Without an I/O thread nobody would empty the ring, so there is no wait.
    while ((term_.rings.TxLevel() > 0 || term_.link.TxBusy.load(std::memory_order_acquire)) &&
           clock_.Now() - start < kCanFlushMs && ioThread_)
        clock_.Sleep(5);
}

void LinkFacet::Disconnect() {
    // Runs first so that a quiet open is cancelled here; StopConnecting below then has only the
    // user's own open to deal with. Transfers end before the port closes, while their stop bytes
    // can still go out.
    StopWaiting();
    EndTransfersForClose();
    SetLinkNote({});
    StopConnecting();
    if (term_.link.LinkState.load(std::memory_order_acquire) == kOnline) portDriver_.ClosePort();
}

void LinkFacet::SetAutoReconnect(bool on) {
    term_.link.AutoReconnect = on;
    // Switching it off also ends a wait in progress; switching it on starts none.
    if (!on) StopWaiting();
}

void LinkFacet::SetLinkNote(std::string note, std::string detail) {
    term_.link.LinkNote = std::move(note);
    term_.link.LinkNoteDetail = std::move(detail);
    term_.link.LinkNoteStamp = clock_.Now();
}

void LinkFacet::StartWaiting(const Connection& target, std::string detail, std::optional<PortIdentity> device) {
    reconnect_.Start(target, clock_.Now(), std::move(device));
    term_.link.WaitingFor = target.port;
    shownRefusal_ = 0;
    // Idle makes ShowWaitingNote treat whatever state it finds as new. The note is set before that
    // call, which may keep its detail and change only the text.
    shownWaitState_ = Reconnector::State::Idle;
    SetLinkNote(WaitingText(target.port), std::move(detail));
    ShowWaitingNote();
}

std::string LinkFacet::PresentPortsText() const {
    std::string text;
    // The comma goes before each path but the first: two ports give "ports here: COM3, COM5".
    for (const PortEntry& p : ListPorts(ports_.Roots())) text += (text.empty() ? "" : ", ") + p.path;
    return text.empty() ? "no ports here" : "ports here: " + text;
}

// Runs on each reconnect step, so it compares the state with the one last shown and writes mainly
// on a change. A stranger is announced once, on its arrival; its leaving brings the plain waiting
// note back.
void LinkFacet::ShowWaitingNote() {
    using State = Reconnector::State;
    const State state = reconnect_.CurrentState();
    const std::string& port = reconnect_.Target().port;
    LinkStatus& link = term_.link;
    if (state == State::StrangerThere && shownWaitState_ != State::StrangerThere) {
        std::string detail = "The device at " + port + " is " + DescribePort(ports_.Identify(port)) + ".";
        if (reconnect_.Device()) detail += "\nThe one that went away was " + DescribePort(*reconnect_.Device()) + ".";
        SetLinkNote(StrangerText(port), detail + "\nCONNECT or Ctrl+Space opens whatever is there.");
    } else if (state == State::WaitingForPath && !reconnect_.Device()) {
        // A port named but never opened here: perhaps mistyped, so the
        // note says what there is instead (looked at again each second).
        const Millis now = clock_.Now();
        // The first look in this state is immediate, later ones come a second apart: after a look
        // at 5000 ms, calls up to 5999 return here. That spares listing the ports on every tick.
        if (shownWaitState_ == State::WaitingForPath && now - presentPortsStamp_ < 1000) return;
        presentPortsStamp_ = now;
        const std::string note =
            WaitingText(port) +
            (port_.OwnsName(port) ? " (no server answers there yet)" : " (not present; " + PresentPortsText() + ")");
        // An unchanged text is not set again, which would renew the note's stamp.
        if (note != link.LinkNote) SetLinkNote(note, link.LinkNoteDetail);
    } else if (state == State::WaitingForPath && shownWaitState_ == State::StrangerThere) {
        SetLinkNote(WaitingText(port), "the other device went away");
    }
    shownWaitState_ = state;
}

// The "waiting for PORT" note goes with the waiting.
void LinkFacet::StopWaiting() {
    // Only a waiting note is cleared; with no wait running, the note may be about something else.
    if (reconnect_.Waiting()) SetLinkNote({});
    if (quietConnect_ && !term_.link.ConnectingTo.empty()) {
        portDriver_.CancelOpen();
        EndConnecting(false);
    }
    // A finished result nobody has collected would otherwise be taken as the answer for the next
    // target.
    quietResult_.reset();
    reconnect_.Stop();
    term_.link.WaitingFor.clear();
}

void LinkFacet::ReconnectStep() {
    LinkStatus& link = term_.link;
    ErrorSlot& errors = term_.errors;
    // The acquire load comes first, so that the error data written before the code was published
    // can then be read relaxed.
    const int32_t code = errors.ErrorCode.load(std::memory_order_acquire);
    if (IsLinkFailureCode(code) && link.AutoReconnect) {
        // No modal box: it would stand in the user's way while the link is
        // back already. The status line says what happened instead.
        const int error = errors.ErrorData[0].load(std::memory_order_relaxed);
        errors.Clear();
        // A wait starts only from a link that is down, with a known port and no wait running.
        // Otherwise the failure is just cleared, so a second report of the same loss does not
        // restart the wait.
        if (!link.Online() && !reconnect_.Waiting() && !link.PortName.empty()) {
            const Connection target{link.PortName, link.PortBaud, link.Last.format, link.Last.flow};
            std::string detail = "link lost: " + port_.MessageText(error);
            if (openedDevice_) detail += "\nwaiting for the same device: " + DescribePort(*openedDevice_);
            StartWaiting(target, std::move(detail), openedDevice_);
        }
    }
    if (!reconnect_.Waiting()) return;
    // Copied before Tick, which can open the port through Reopen and so change link.Good.
    const Connection good = link.Good;
    if (reconnect_.Tick(clock_.Now())) {
        // Only a wait without a known device has to learn what it opened; otherwise openedDevice_
        // already holds the device waited for.
        if (!reconnect_.Device()) NoteOpenedDevice(reconnect_.Target().port, good);
        LinkCameUp();
        link.WaitingFor.clear();
        SetLinkNote("reconnected " + reconnect_.Target().port, link.LinkNoteDetail);
        if (const std::string note = port_.OpenNote(); !note.empty()) status_.Note(note);
        return;
    }
    ShowWaitingNote();
    // A refused open is retried silently; the status line shows why.
    if (reconnect_.LastError() != 0 && reconnect_.LastError() != shownRefusal_) {
        shownRefusal_ = reconnect_.LastError();
        SetLinkNote(WaitingText(reconnect_.Target().port) + " (" + port_.MessageText(shownRefusal_) + ")",
                    "the port is there but refused to open; tried again every second");
    }
}

// ------------------------------------------------------------------- ticks

void TickFacet::Receive() {
    // The order counts: ConnectStep must come before ReconnectStep, so that a finished quiet open
    // is collected in the same tick.
    tapFeed_.Take();
    link_.ConnectStep();
    link_.ReconnectStep();
    const std::optional<Millis> tickStart = term_.pump.StartTick();
    // The link was stepped above even if the pump has no tick to run now.
    if (!tickStart) return;
    // The note goes where the window's status line shows it.
    if (window_) TellMissingModemLines(term_);
    windowTick_.BeforeDrain(window_, *tickStart);
    term_.pump.FinishTick(*tickStart);
    windowTick_.PlaceCursorBlock(window_);
}

// The reconnect and a background open are stepped by the tick, which
// therefore keeps its pace while a lost link waits to be taken up, the port
// to come back or a server to answer.
int TickFacet::ReceiveDelay() {
    // A link failure not yet handled counts too, so that ReconnectStep gets to it at the next
    // normal tick instead of after a longer idle delay.
    const bool reconnecting = link_.WaitingForPort() || link_.Connecting() ||
                              IsLinkFailureCode(term_.errors.ErrorCode.load(std::memory_order_acquire));
    if (reconnecting || windowTick_.CountsDown() || windowTick_.CursorMoveUnseen() || windowTick_.NoteUnseen())
        return ReceivePump::kTickMs;
    return term_.pump.NextTickDelay(clock_.Now(), windowTick_.LampTest());
}

void TickFacet::Transfer() { transfer_.TransferTick(); }
int TickFacet::TransferInterval() const { return transfer_.Interval(); }
bool TickFacet::TransferWanted() const { return transfer_.Wanted(); }

void TickFacet::Error() {
    // A lost link is the reconnect's to report while it is on.
    if (term_.link.AutoReconnect && IsLinkFailureCode(term_.errors.ErrorCode.load(std::memory_order_acquire))) return;
    ShowPendingError(term_.errors, host_, term_.log.Path(), term_.log.Reason());
}

void TickFacet::BytesArrived() {
    arrivals_.Take();
    tapFeed_.Take();
    // A transfer that is due gets its step first, and the bytes are not drained as text in this
    // call.
    if (transfer_.Due()) {
        transfer_.StepOnArrival();
        return;
    }
    // The cursor block is placed again only if the drain took something.
    if (term_.pump.DrainArrived() != 0) windowTick_.PlaceCursorBlock(window_);
    // The drain may have found an announcement, or the device's echo of a
    // pasted line.
    transfer_.StepOnArrival();
}

void TickFacet::MarkIdle() { term_.pump.MarkIdle(clock_.Now()); }

// ---------------------------------------------------------------- commands

void CommandFacet::PasteFromClipboard() { transfer_.paste.PasteFromClipboard(); }

void CommandFacet::PasteFromFile() { transfer_.paste.PasteFromFile(); }

void CommandFacet::CancelPaste() { transfer_.paste.CancelPaste(); }

void CommandFacet::ClearGraphics() {
    term_.graphics.ClearGraphicsRect(0, 0, term_.ScreenWidth(), term_.ScreenHeight());
    // The layer is emptied before it is hidden, so old graphics do not return when it is shown
    // again.
    term_.graphics.HideGraphicsLayer();
}

void CommandFacet::ClearText() { term_.text.ClearRect(1, 1, kCols, kRows); }

void CommandFacet::DiscardReceived() {
    // The count is read before the discard empties the ring. One byte gives "discarded 1 Rx byte",
    // none gives "discarded 0 Rx bytes".
    const int32_t dropped = term_.rings.RxLevel();
    term_.rings.DiscardRx();
    const std::string count = std::to_string(dropped);
    status_.Note("discarded " + count + (dropped == 1 ? " Rx byte" : " Rx bytes"),
                 count + " received bytes not yet shown were dropped from the receive buffer");
}

// ------------------------------------------------------ window pass-throughs

void Session::CloseSelectView() {
    // Without a window this and the calls below do nothing or answer with a default, so a session
    // can run with no window at all.
    if (window_) window_->CloseSelectView();
}

void Session::OpenPopupMenuAtPointer() {
    if (window_) window_->OpenPopupMenuAtPointer();
}

void Session::SetDoubleBuffered(bool on) {
    if (window_) window_->SetDoubleBuffered(on);
}

void Session::ShowBellVolumePanel(std::string_view gauge) {
    // The countdown starts even without a window to show the panel.
    windowTick_.StartBellPanelCountdown();
    if (window_) window_->ShowBellVolumePanel(gauge);
}

bool Session::ToggleLampTest() {
    windowTick_.SetLampTest(!windowTick_.LampTest());
    return windowTick_.LampTest();
}

int32_t Session::StepBellVolume(int32_t delta) {
    windowTick_.SetBellVolume(windowTick_.BellVolume() + delta);
    // Read back instead of returning the sum, so a limit applied by the setter shows in the
    // result.
    return windowTick_.BellVolume();
}

std::optional<std::string> Session::AskControlString(std::string_view caption, std::string_view prompt) {
    return window_ ? window_->AskControlString(caption, prompt) : std::nullopt;
}

std::string Session::ScreenFontName() const { return window_ ? window_->ScreenFontName() : "Terminal"; }

// ----------------------------------------------------- bytes without threads

size_t ByteFacet::Receive(std::span<const uint8_t> bytes) {
    // Takes only what fits and returns how much: 100 bytes with 60 free gives 60, and the caller
    // offers the other 40 again after a drain. A negative free count is raised to 0 first, since
    // as a size_t it would be huge.
    const size_t n = std::min(bytes.size(), static_cast<size_t>(std::max(term_.rings.RxFree(), 0)));
    if (n > 0) {
        // Only the accepted bytes are recorded; a caller that offers the rest again would
        // otherwise have them tapped twice.
        tapFeed_.Tap().Record(TapDirection::Received, clock_.Now(), bytes.first(n));
        term_.rings.RxPutSpan(bytes.first(n));
        tapFeed_.Take();
    }
    return n;
}

void ByteFacet::DrainAll() { term_.pump.Drain(clock_.Now(), -1); }

std::string ByteFacet::TakeSent() {
    std::string sent;
    uint8_t b;
    while (term_.rings.TxGet(b)) sent.push_back(static_cast<char>(b));
    if (!sent.empty()) {
        // The whole batch is recorded as one piece with one time, then taken at once, so the
        // monitor and log need no tick to see it.
        tapFeed_.Tap().Record(TapDirection::Sent, clock_.Now(),
                              {reinterpret_cast<const uint8_t*>(sent.data()), sent.size()});
        tapFeed_.Take();
    }
    return sent;
}

}  // namespace vx
