/*
 * Speaks to a serial device over a socket, as raw bytes or as telnet with optional remote port
 * control. Present probes a server and may keep the connection for Open, which starts the telnet
 * negotiation; ApplyLineSettings then finishes it and sends the rate and format. Once online,
 * QueuedCount moves bytes both ways and Read only takes from what it left in rx_. Everything
 * outgoing passes through out_ under outMutex_, so other threads may queue a command while only
 * the socket's owner sends. Waits are cut into short slices that look at cancel_, which Close sets
 * and Open clears.
 */
#include "serial/network_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/clock.h"

namespace vx {

using namespace telnet;

namespace {

// Built on first use and shared by all ports, so every deadline here is measured on the same
// clock.
SystemClock& Wall() {
    static SystemClock clock;
    return clock;
}

// Any parity other than odd or even is sent as 1. The result is never 0, which matters because
// ApplyLineSettings reads an answer of 0 as no information.
uint8_t ParityCode(int32_t parity) {
    if (parity == kParityOdd) return 2;
    if (parity == kParityEven) return 3;
    return 1;
}

uint8_t FlowCode(FlowControl flow) {
    if (flow == FlowControl::XonXoff) return kControlXonXoff;
    if (flow == FlowControl::RtsCts) return kControlHardware;
    return kControlNoFlow;
}

constexpr size_t kReadChunk = 4096;

}  // namespace

// The default resolver leaves out the last argument of ResolveHost, so it may wait for a name
// server. ProbeAddresses therefore calls it on a separate thread only.
NetworkPort::NetworkPort()
    : resolve_(
          [](const std::string& host, uint16_t port, SocketAddresses& out) { return ResolveHost(host, port, out); }) {}

// A lookup thread may still be running here. It holds its own reference to the Lookup and copies
// of the resolver, host and port, so it touches nothing of this object.
NetworkPort::~NetworkPort() {
    Close();
    DropProbe();
}

// Returns the probe to its starting state from any stage: looking up, connecting or connected.
// Resetting lookup_ gives up only this side's share of the result, and the empty probeName_ makes
// the next Present start afresh.
void NetworkPort::DropProbe() {
    probe_.Cancel();
    lookup_.reset();
    looking_ = false;
    CloseSocket(held_);
    held_ = kNoSocket;
    probeName_.clear();
}

std::string NetworkPort::Refusal(const std::string& path) const {
    std::string error;
    const auto address = ParseNetworkAddress(path, &error);
    if (!address) return "\"" + path + "\" is no network port: " + error + ".";
    if (address->length != path.size())
        return "\"" + path + "\" has more after the port number than a network port name holds.";
    return {};
}

// Has three outcomes: true with addresses in out, false with error 0 while the lookup still runs,
// and false with an error once it failed. Present relies on the difference to decide between
// asking again and dropping the probe.
bool NetworkPort::ProbeAddresses(const NetworkAddress& address, SocketAddresses& out, int& error) {
    error = 0;
    if (!lookup_) {
        // Tried first on the calling thread, as a literal needs no name server. A failure here is
        // not reported; it only means that the name has to be looked up.
        if (ResolveHost(address.host, address.port, out, true) == 0) return true;
        lookup_ = std::make_shared<Lookup>();
        try {
            // Everything is captured by value, because the thread is detached and may finish after
            // the port is gone. The resolver runs before the mutex is taken, so a poll never waits
            // behind a slow name server.
            std::thread([lookup = lookup_, resolve = resolve_, host = address.host, port = address.port] {
                SocketAddresses found;
                const int e = resolve(host, port, found);
                std::lock_guard lock(lookup->mutex);
                lookup->error = e;
                lookup->addresses = std::move(found);
                lookup->done = true;
            }).detach();
        } catch (...) {
            // With no thread, done would never become true. The error makes Present drop the probe
            // and with it lookup_, so a later poll tries again.
            error = EAGAIN;
            return false;
        }
    }
    std::lock_guard lock(lookup_->mutex);
    if (!lookup_->done) return false;
    error = lookup_->error;
    // The addresses are moved out, so a finished lookup can be used once. Present resets lookup_
    // right after a success.
    out = std::move(lookup_->addresses);
    return error == 0;
}

bool NetworkPort::Present(const std::string& name) {
    // A server is there when it accepts a connection. The probe is made
    // without waiting (at most a moment on the first look, and a host name
    // is looked up on a thread of its own), so the window goes on while a
    // far host or a name server does not answer.
    const Millis now = Wall().Now();
    if (held_ != kNoSocket) {
        // A held connection counts only for the same name, for kConnectMs after it was made, and
        // while the socket is alive. Otherwise it is closed and a new probe begins in this same
        // call.
        if (name == probeName_ && now - probeStarted_ <= kConnectMs && SocketAlive(held_)) return true;
        DropProbe();
    }
    // A probe that is still undecided is carried on from poll to poll until its time is up. One
    // started at 1000 ms is still polled at 6000 and replaced at 6001, which also abandons a
    // lookup that hangs.
    if (name != probeName_ || now - probeStarted_ > kConnectMs) {
        DropProbe();
        if (!ParseNetworkAddress(name)) return false;
        probeName_ = name;
        probeStarted_ = now;
        looking_ = true;
    }
    bool connected = false;
    int error = 0;
    if (looking_) {
        SocketAddresses addresses;
        // The parse result is used without a check because looking_ is set only after this same
        // name was parsed above.
        if (ProbeAddresses(*ParseNetworkAddress(name), addresses, error)) {
            looking_ = false;
            lookup_.reset();
            error = probe_.Start(std::move(addresses));
            // A server on this machine answers within the moment; a far
            // one is looked at again at the next poll.
            if (error == 0) error = probe_.Poll(kFirstLookMs, connected);
        }
    } else {
        error = probe_.Poll(0, connected);
    }
    if (connected) {
        held_ = probe_.Take();
        // The clock starts again at the connect, so the held connection gets its full time however
        // long the probe took.
        probeStarted_ = now;
    } else if (error != 0) {
        // Forgetting the name lets the next poll start a new probe at once instead of waiting for
        // the old one to run out.
        DropProbe();
    }
    return connected;
}

int NetworkPort::Open(const std::string& path) {
    Close();
    // Must come after Close, which sets cancel_. Left set, it would end Connect and each later
    // wait with ECANCELED.
    cancel_.store(false, std::memory_order_release);
    const auto address = ParseNetworkAddress(path);
    if (!address) return EINVAL;
    address_ = *address;
    openNote_.clear();
    refusal_.clear();
    fellBack_ = false;
    rx_.clear();
    rxHead_ = 0;
    pendingError_ = 0;
    {
        std::lock_guard lock(outMutex_);
        out_.clear();
        queuedAnswers_ = 0;
        layerOut_.clear();
    }
    // The negotiation is kept until the first online cycle asks, so a
    // monitor open from the start sees it.
    layerIn_.clear();
    layerWanted_.store(true, std::memory_order_relaxed);
    comPortOn_.store(false, std::memory_order_release);
    modemKnown_.store(false, std::memory_order_release);
    dtr_.store(true, std::memory_order_release);
    rts_.store(true, std::memory_order_release);
    SocketId s = kNoSocket;
    if (held_ != kNoSocket && probeName_ == path && SocketAlive(held_)) {
        s = held_;
        // Ownership moves to s before DropProbe, which would otherwise close the very connection
        // that is to be used.
        held_ = kNoSocket;
    }
    DropProbe();
    if (s == kNoSocket)
        if (const int e = Connect(s)) return e;
    // Stored before the negotiation is flushed, because FlushSome takes the socket from here. If
    // Connect failed, socket_ stays kNoSocket.
    socket_.store(s, std::memory_order_release);
    // A new codec for each connection, so no option state or answer count of an earlier server
    // carries over.
    codec_.emplace(address_.scheme == NetScheme::Rfc2217);
    if (Telnet()) {
        Queue(codec_->Start());
        if (const int e = FlushAll(kConnectMs)) {
            Close();
            return e;
        }
    }
    return 0;
}

// Polls one attempt until it connects, fails, is cancelled or kConnectMs has passed. The last wait
// is cut to the time left: with 7 ms to go it waits 7, not 20.
int NetworkPort::Connect(SocketId& out) {
    ConnectAttempt attempt;
    if (const int e = attempt.Start(address_.host, address_.port)) return e;
    const Millis end = Wall().Now() + kConnectMs;
    for (;;) {
        // Looked at between short waits, so a cancel ends a connect to a
        // silent host at once, not at the time limit.
        if (cancel_.load(std::memory_order_acquire)) return ECANCELED;
        const Millis left = end - Wall().Now();
        if (left <= 0) return kNetNoAnswer;
        bool connected = false;
        if (const int e = attempt.Poll(static_cast<int>(std::min<Millis>(left, kCancelLookMs)), connected)) return e;
        if (connected) {
            out = attempt.Take();
            return 0;
        }
    }
}

// Works on a copy that starts with the caller's values, so out is unchanged when the definition is
// bad or outside what the port takes: a rate above 0, 5 to 8 data bits, 1 or 2 stop bits.
int NetworkPort::BuildLineSettings(std::string_view definition, LineSettings& out) {
    LineSettings s = out;
    if (!ParseLineDefinition(definition, s)) return EINVAL;
    if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2)) return EINVAL;
    out = s;
    return 0;
}

void NetworkPort::Queue(const std::vector<uint8_t>& bytes, bool answer) {
    std::lock_guard lock(outMutex_);
    if (answer) {
        // An answer is queued whole or not at all, since part of one would garble the telnet
        // stream. With 65530 bytes counted, 6 more are taken and 7 are dropped. Commands of the
        // port itself are not limited.
        if (queuedAnswers_ + bytes.size() > kMaxQueuedAnswers) return;
        queuedAnswers_ += bytes.size();
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    if (layerWanted_.load(std::memory_order_relaxed) && layerOut_.size() + bytes.size() <= kMaxLayerBytes)
        layerOut_.insert(layerOut_.end(), bytes.begin(), bytes.end());
}

void NetworkPort::QueueData(const uint8_t* bytes, size_t n) {
    std::lock_guard lock(outMutex_);
    out_.insert(out_.end(), bytes, bytes + n);
}

// Received bytes are handed over before sent ones. When the monitor does not want them, both
// buffers are emptied without a call to sink.
void NetworkPort::TakeLayerBytes(bool wanted, LayerSink sink, void* context) {
    layerWanted_.store(wanted, std::memory_order_relaxed);
    if (!layerIn_.empty()) {
        if (wanted) sink(context, false, layerIn_);
        layerIn_.clear();
    }
    {
        std::lock_guard lock(outMutex_);
        if (layerOut_.empty()) return;
        // The swap lets sink run without outMutex_, so a slow monitor does not hold up threads
        // that queue commands. The two buffers trade places each time, which reuses their memory.
        layerTaken_.swap(layerOut_);
        layerOut_.clear();
    }
    if (wanted) sink(context, true, layerTaken_);
    layerTaken_.clear();
}

// Sends under the lock, so a command queued by another thread lands behind the bytes already
// there. What was sent is removed even when an error comes back, so it is not sent twice.
int NetworkPort::FlushSome() {
    const SocketId s = socket_.load(std::memory_order_acquire);
    std::lock_guard lock(outMutex_);
    if (out_.empty()) return 0;
    size_t sent = 0;
    const int e = SendSome(s, out_.data(), out_.size(), sent);
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent));
    // Answers are not told apart from other bytes in out_, so their count returns to 0 only when
    // the whole queue has gone.
    if (out_.empty()) queuedAnswers_ = 0;
    return e;
}

int NetworkPort::FlushAll(int deadlineMs) {
    const Millis end = Wall().Now() + deadlineMs;
    for (;;) {
        if (const int e = FlushSome()) return e;
        {
            std::lock_guard lock(outMutex_);
            // Looked at before the cancel and the deadline, so a queue that did go out counts as
            // success even if either came at the same moment.
            if (out_.empty()) return 0;
        }
        if (cancel_.load(std::memory_order_acquire)) return ECANCELED;
        if (deadlineMs >= 0 && Wall().Now() >= end) return kNetNoAnswer;
        waiter_.Wait(socket_.load(std::memory_order_acquire), false, true, 10);
    }
}

int NetworkPort::ReceiveAvailable() {
    const SocketId s = socket_.load(std::memory_order_acquire);
    if (s == kNoSocket) return EBADF;
    // Taken bytes are erased only when they make up half of the buffer or more, so a move never
    // shifts more bytes than were already read. With 6000 in rx_, that is from rxHead_ 3000 on.
    if (rxHead_ > 0 && rxHead_ * 2 >= rx_.size()) {
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxHead_));
        rxHead_ = 0;
    }
    uint8_t buf[kReadChunk];
    // The limit is checked before each read, not within it. A raw port holding 16383 bytes can
    // still take a full chunk and end with 20479.
    while (rx_.size() - rxHead_ < kHeldBytes) {
        size_t got = 0;
        if (const int e = ReceiveSome(s, buf, sizeof buf, got)) return e;
        if (got == 0) break;
        if (!codec_ || !Telnet()) {
            rx_.insert(rx_.end(), buf, buf + got);
            continue;
        }
        std::vector<uint8_t> reply;
        // A chunk is kept for the monitor whole or not at all; decoding goes on either way.
        const bool keep = layerWanted_.load(std::memory_order_relaxed) && layerIn_.size() + got <= kMaxLayerBytes;
        codec_->Decode({buf, got}, rx_, reply, keep ? &layerIn_ : nullptr);
        if (!reply.empty()) Queue(reply, true);
        PublishState();
    }
    return 0;
}

void NetworkPort::PublishState() {
    if (!codec_) return;
    const TelnetCodec::ComPortState& st = codec_->State();
    if (st.modemKnown) {
        modemState_.store(st.modemState, std::memory_order_release);
        // Set after the value, so a thread that sees the flag in ReadModemLines also sees a state
        // that was really received.
        modemKnown_.store(true, std::memory_order_release);
    }
    commandsSeen_.store(codec_->CommandsSeen(), std::memory_order_release);
    const bool on = codec_->ComPort() == TelnetCodec::Answer::Yes;
    // A server that takes COM-PORT-OPTION only after the time ran out still
    // gets the settings, without waiting for its answers.
    if (on && fellBack_) {
        fellBack_ = false;
        // Queued before comPortOn_ turns true below, so a DTR, RTS or break command from another
        // thread comes after the settings. fellBack_ is cleared first, so they are sent once.
        CommandsAfterComPort(settings_);
    }
    comPortOn_.store(on, std::memory_order_release);
}

template <typename Done>
int NetworkPort::PumpUntil(int waitMs, Done done, bool& met) {
    const Millis end = Wall().Now() + waitMs;
    for (;;) {
        if (cancel_.load(std::memory_order_acquire)) return ECANCELED;
        if (const int e = FlushSome()) return e;
        if (const int e = ReceiveAvailable()) return e;
        met = done();
        if (met) return 0;
        const Millis left = end - Wall().Now();
        if (left <= 0) return 0;
        bool pending = false;
        {
            std::lock_guard lock(outMutex_);
            pending = !out_.empty();
        }
        waiter_.Wait(socket_.load(std::memory_order_acquire), true, pending,
                     static_cast<int>(std::min<Millis>(left, kCancelLookMs)));
    }
}

// Only queues the commands and waits for nothing. ApplyLineSettings waits for the answers itself,
// while PublishState calls this in the middle of receiving, where a wait would read the socket
// again from within.
void NetworkPort::CommandsAfterComPort(const LineSettings& s) {
    Queue(TelnetCodec::SetBaudRate(static_cast<uint32_t>(s.baud)));
    Queue(TelnetCodec::ComPortByte(kSetDataSize, static_cast<uint8_t>(s.dataBits)));
    Queue(TelnetCodec::ComPortByte(kSetParity, ParityCode(s.parity)));
    Queue(TelnetCodec::ComPortByte(kSetStopSize, static_cast<uint8_t>(s.stopBits == 2 ? 2 : 1)));
    Queue(TelnetCodec::ComPortByte(kSetControl, FlowCode(s.flow)));
    Queue(TelnetCodec::ComPortByte(kSetModemStateMask, 0xFF));
    Queue(TelnetCodec::ComPortByte(kSetLineStateMask, 0));
    // Whatever the device sent before this connection is not for it.
    Queue(TelnetCodec::ComPortByte(kPurgeData, 3));
}

int NetworkPort::ApplyLineSettings(const LineSettings& s) {
    // Kept even when nothing is sent now, because PublishState needs the settings if the server
    // agrees late.
    settings_ = s;
    // A raw TCP port or plain telnet has no line to set: the rate is the
    // server's own.
    if (address_.scheme != NetScheme::Rfc2217 || !codec_) return 0;
    bool met = false;
    if (const int e = PumpUntil(
            comPortAnswerMs_, [this] { return codec_->ComPort() != TelnetCodec::Answer::Pending; }, met))
        return e;
    if (codec_->ComPort() != TelnetCodec::Answer::Yes) {
        // Only silence leaves the way open for a late agreement; a refusal is final for this
        // connection. Both count as success, and the port goes on as plain telnet.
        fellBack_ = codec_->ComPort() == TelnetCodec::Answer::Pending;
        openNote_ = fellBack_ ? "no answer to COM-PORT-OPTION: plain telnet, the server's rate"
                              : "the server refused COM-PORT-OPTION: plain telnet, the server's rate";
        return 0;
    }
    comPortOn_.store(true, std::memory_order_release);
    // A copy from before the commands. An answer is recognised by its count going up, not by its
    // value, as a server may well repeat the value it gave before.
    const TelnetCodec::ComPortState before = codec_->State();
    CommandsAfterComPort(s);
    const uint8_t codes[] = {kSetBaudRate, kSetDataSize, kSetParity, kSetStopSize, kSetControl};
    const auto answered = [&](uint8_t code) { return codec_->State().answers[code] > before.answers[code]; };
    if (const int e = PumpUntil(
            settingAnswerMs_, [&] { return std::all_of(std::begin(codes), std::end(codes), answered); }, met))
        return e;
    PublishState();
    // The answers read back as the port's own settings are; a value of 0
    // is a server that only tells nothing, and one that never answered is
    // taken at its word.
    const TelnetCodec::ComPortState& st = codec_->State();
    // In the same order as codes and names, as one index serves all three. 115200 baud with 8 data
    // bits, even parity and 1 stop bit gives 115200, 8, 3, 1 and the flow code.
    const uint32_t wanted[] = {static_cast<uint32_t>(s.baud), static_cast<uint32_t>(s.dataBits), ParityCode(s.parity),
                               static_cast<uint32_t>(s.stopBits == 2 ? 2 : 1), FlowCode(s.flow)};
    const char* names[] = {"rate", "data bits", "parity", "stop bits", "flow control"};
    for (size_t i = 0; i < std::size(codes); ++i) {
        const uint8_t code = codes[i];
        // Asked for 115200 and answered 9600, the open fails with both numbers in the message. The
        // first setting that differs is the one reported.
        if (!answered(code) || st.value[code] == 0 || st.value[code] == wanted[i]) continue;
        refusal_ = std::string("the server did not take the ") + names[i] + " " + std::to_string(wanted[i]) +
                   " (it answered " + std::to_string(st.value[code]) + ")";
        return kNetSettingRefused;
    }
    if (!met) openNote_ = "the server did not confirm the line settings";
    return 0;
}

int NetworkPort::QueuedCount(int32_t& count) {
    count = 0;
    if (socket_.load(std::memory_order_acquire) == kNoSocket) return EBADF;
    // The first error is kept until the next Open, and the socket is left alone from then on.
    // Bytes received before it can still be read in full.
    if (pendingError_ == 0) {
        int e = FlushSome();
        if (e == 0) e = ReceiveAvailable();
        pendingError_ = e;
    }
    const size_t held = rx_.size() - rxHead_;
    // What arrived before the end is shown first; then the link is lost.
    if (held == 0 && pendingError_ != 0) return pendingError_;
    count = static_cast<int32_t>(std::min<size_t>(held, INT32_MAX));
    return 0;
}

// Never touches the socket: it takes from what QueuedCount received, so got may be less than n, or
// 0, without an error.
int NetworkPort::Read(uint8_t* buf, int32_t n, int32_t& got) {
    got = 0;
    if (n <= 0) return 0;
    const size_t take = std::min(rx_.size() - rxHead_, static_cast<size_t>(n));
    std::memcpy(buf, rx_.data() + rxHead_, take);
    rxHead_ += take;
    got = static_cast<int32_t>(take);
    return 0;
}

int NetworkPort::Write(const uint8_t* buf, int32_t n) {
    if (socket_.load(std::memory_order_acquire) == kNoSocket) return EBADF;
    if (n <= 0) return 0;
    if (codec_ && Telnet()) {
        std::vector<uint8_t> encoded;
        encoded.reserve(static_cast<size_t>(n) + 8);
        codec_->Encode({buf, static_cast<size_t>(n)}, encoded);
        QueueData(encoded.data(), encoded.size());
    } else {
        QueueData(buf, static_cast<size_t>(n));
    }
    // Without a deadline, this returns when all is sent, the connection fails or a cancel comes. A
    // server that stops reading therefore holds the writer here.
    return FlushAll();
}

bool NetworkPort::WaitEvents(int timeoutMs, bool watchPort, bool wantRead) {
    if (!waiter_.Usable()) return false;
    // Offline the opener owns the port's state: only the wake-up is waited for.
    if (!watchPort) {
        waiter_.Wait(kNoSocket, false, false, timeoutMs);
        return true;
    }
    // Bytes already held are there to read: no waiting for the socket.
    if (wantRead && rx_.size() > rxHead_) timeoutMs = 0;
    bool pending = false;
    {
        std::lock_guard lock(outMutex_);
        pending = !out_.empty();
    }
    // After an error the socket is no longer watched for reading. A closed connection counts as
    // readable all the time, and each wait would return at once.
    waiter_.Wait(socket_.load(std::memory_order_acquire), wantRead && pendingError_ == 0, pending, timeoutMs);
    return true;
}

void NetworkPort::Close() {
    // Set before the socket goes, so a wait in progress ends at its next look. The exchange hands
    // the socket to one caller only, so a second Close does not close it again.
    cancel_.store(true, std::memory_order_release);
    const SocketId s = socket_.exchange(kNoSocket, std::memory_order_acq_rel);
    CloseSocket(s);
    comPortOn_.store(false, std::memory_order_release);
}

std::string NetworkPort::MessageText(int error) const {
    if (error == kNetSettingRefused) return refusal_.empty() ? "the server did not take the settings" : refusal_;
    return SocketErrorText(error);
}

std::string NetworkPort::CallName(const char* step) const {
    const std::string_view s = step;
    if (s == "CreateFile") return "connect";
    if (s == "SetCommState") return address_.scheme == NetScheme::Rfc2217 ? "RFC 2217 line settings" : "line settings";
    return std::string(s);
}

std::string NetworkPort::Advice(const std::string& path, int error) const {
    const auto a = ParseNetworkAddress(path);
    const std::string where = a ? a->host + " port " + std::to_string(a->port) : path;
    switch (error) {
        case kNetRefused: return "Is the server running on " + where + ", and listening on that port?";
        case kNetNoAnswer:
            return "Nothing answered from " + where + " within " + std::to_string(kConnectMs / 1000) +
                   " s: is the host on, and the address right?";
        case kNetHostUnknown: return "The name " + (a ? a->host : path) + " is not known here.";
        case kNetSettingRefused: return "Choose another rate or format, or Ignore to keep the server's.";
        default: return {};
    }
}

void NetworkPort::Control(uint8_t value) {
    Queue(TelnetCodec::ComPortByte(kSetControl, value));
    // The I/O thread may be asleep in WaitEvents with nothing to send; waking it gets the command
    // out now rather than at the next event.
    waiter_.Wake();
}

// Also serves an rfc2217 port whose server did not agree to port control; it gets the telnet
// break. There, switching off sends nothing and still returns true, as the break has no end to
// signal.
bool NetworkPort::SetBreak(bool on) {
    if (socket_.load(std::memory_order_acquire) == kNoSocket || !Telnet()) return false;
    if (ComPortOn()) {
        Control(on ? kControlBreakOn : kControlBreakOff);
        return true;
    }
    // Plain telnet has a break of its own, without a length.
    if (on) {
        Queue({kIac, kBreak});
        waiter_.Wake();
    }
    return true;
}

bool NetworkPort::SetDtr(bool on) {
    if (!ComPortOn()) return false;
    // Remembered because ReadModemLines reports DTR and RTS as last commanded here, while CTS and
    // DSR come from the server.
    dtr_.store(on, std::memory_order_release);
    Control(on ? kControlDtrOn : kControlDtrOff);
    return true;
}

bool NetworkPort::SetRts(bool on) {
    if (!ComPortOn()) return false;
    rts_.store(on, std::memory_order_release);
    Control(on ? kControlRtsOn : kControlRtsOff);
    return true;
}

// Leaves out unchanged and returns false until port control is on and the server has sent a first
// modem state, so unknown lines are not shown as off.
bool NetworkPort::ReadModemLines(ModemLines& out) {
    if (!ComPortOn() || !modemKnown_.load(std::memory_order_acquire)) return false;
    const uint8_t m = modemState_.load(std::memory_order_acquire);
    out.cts = m & kModemCts;
    out.dsr = m & kModemDsr;
    out.dtr = dtr_.load(std::memory_order_acquire);
    out.rts = rts_.load(std::memory_order_acquire);
    return true;
}

}  // namespace vx
