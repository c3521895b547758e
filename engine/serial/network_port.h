#pragma once
// A network port behind the port layer's interface: tcp:// (raw bytes),
// telnet:// and rfc2217:// (telnet, with the serial port control of RFC 2217
// for the rate, format, flow control, break, DTR/RTS and the modem lines).
// The socket is non-blocking and the I/O thread waits on it as on a tty.
//
// Threads: Open and ApplyLineSettings run while the link is offline (on
// the thread that opens the port), the other calls of the I/O thread while
// it is online; each then owns the socket. CancelIo ends their waits. The break and the modem lines are only queued
// (any thread) and sent by the socket's owner, so a command never lands inside another.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/net_socket.h"
#include "serial/network_address.h"
#include "serial/serial_port.h"
#include "serial/telnet_codec.h"

namespace vx {

// The server did not take a setting (its answer is in the message).
inline constexpr int kNetSettingRefused = 20010;

class NetworkPort final : public SerialPort {
public:
    static constexpr int kConnectMs = 5000;
    // The longest single wait of an open: a cancel is seen within it.
    static constexpr int kCancelLookMs = 20;
    // How long Present waits on its first look at a server.
    static constexpr int kFirstLookMs = 10;
    // How long a COM-PORT-OPTION and then the settings' answers are waited for.
    static constexpr int kComPortAnswerMs = 3000;
    static constexpr int kSettingAnswerMs = 2000;
    // Received bytes held for the I/O thread; past this the socket is not
    // read, so TCP holds the server back.
    static constexpr size_t kHeldBytes = 16384;
    // Telnet answers queued beyond this are dropped (a server that floods
    // negotiation gets no more of them).
    static constexpr size_t kMaxQueuedAnswers = 65536;
    // Telnet bytes kept for the byte monitor between two I/O cycles, each
    // way; beyond, they are not kept.
    static constexpr size_t kMaxLayerBytes = 65536;

    NetworkPort();
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // Any name with a scheme; Refusal tells what is wrong with a bad one.
    static bool TakesName(std::string_view name) { return HasScheme(name); }

    bool OwnsName(std::string_view name) const override { return TakesName(name); }
    // A connect may wait seconds for a far host, and the RFC 2217 answers more.
    bool OpensSlowly(std::string_view name) const override { return TakesName(name); }
    bool Present(const std::string& name) override;
    std::string Refusal(const std::string& path) const override;
    int Open(const std::string& path) override;
    int SetupQueues(int32_t, int32_t) override { return 0; }
    int BuildLineSettings(std::string_view definition, LineSettings& out) override;
    int ApplyLineSettings(const LineSettings& settings) override;
    int SetTimeouts() override { return 0; }

    int QueuedCount(int32_t& count) override;
    int Read(uint8_t* buf, int32_t n, int32_t& got) override;
    int Write(const uint8_t* buf, int32_t n) override;

    bool WaitEvents(int timeoutMs, bool watchPort, bool wantRead) override;
    void Wake() override { waiter_.Wake(); }

    void CancelIo() override { cancel_.store(true, std::memory_order_release); }
    void Close() override;

    std::string MessageText(int error) const override;
    std::string CallName(const char* step) const override;
    std::string Advice(const std::string& path, int error) const override;
    std::string OpenNote() const override { return openNote_; }
    void TakeLayerBytes(bool wanted, LayerSink sink, void* context) override;

    bool SetBreak(bool on) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool ReadModemLines(ModemLines& out) override;

    // How a host name becomes addresses (tests give a slow one).
    using Resolver = std::function<int(const std::string& host, uint16_t port, SocketAddresses& out)>;
    void SetResolver(Resolver resolve) { resolve_ = std::move(resolve); }

    // Tests: shorter waits for the server's answers.
    void SetAnswerTimes(int comPortMs, int settingMs) {
        comPortAnswerMs_ = comPortMs;
        settingAnswerMs_ = settingMs;
    }
    // Tests: telnet commands taken out of the received bytes so far.
    uint64_t TelnetCommandsSeen() const { return commandsSeen_.load(std::memory_order_acquire); }
    // Whether the server has the serial port control on.
    bool ComPortOn() const { return comPortOn_.load(std::memory_order_acquire); }

private:
    bool Telnet() const { return address_.scheme != NetScheme::Tcp; }
    // Connects to address_ within kConnectMs, unless cancelled first.
    int Connect(SocketId& out);
    // Queues telnet commands for the server (kept for the byte monitor
    // while it wants them); answers beyond the limit are dropped.
    void Queue(const std::vector<uint8_t>& bytes, bool answer = false);
    // Queues the device's bytes (escaped when telnet).
    void QueueData(const uint8_t* bytes, size_t n);
    // Sends what the socket takes of the queue now.
    int FlushSome();
    // Sends the whole queue, waiting for room in short slices; a cancel
    // or deadlineMs (when not negative) ends it.
    int FlushAll(int deadlineMs = -1);
    // Reads and decodes what the server sent (while the held bytes have room).
    int ReceiveAvailable();
    // Reads, answers and waits until done() or waitMs passed; false on time out.
    template <typename Done>
    int PumpUntil(int waitMs, Done done, bool& met);
    void CommandsAfterComPort(const LineSettings& s);
    void DropProbe();
    void PublishState();
    void Control(uint8_t value);

    int comPortAnswerMs_ = kComPortAnswerMs;
    int settingAnswerMs_ = kSettingAnswerMs;
    NetworkAddress address_;
    std::atomic<SocketId> socket_{kNoSocket};
    SocketWaiter waiter_;
    std::atomic<bool> cancel_{false};
    std::optional<TelnetCodec> codec_;
    // Decoded bytes for the I/O thread, from rxHead_ on.
    std::vector<uint8_t> rx_;
    size_t rxHead_ = 0;
    int pendingError_ = 0;  // told once the held bytes are taken
    std::mutex outMutex_;
    std::vector<uint8_t> out_;
    // The telnet bytes for the byte monitor: sent ones under outMutex_,
    // received ones the socket owner's.
    std::atomic<bool> layerWanted_{false};
    std::vector<uint8_t> layerOut_, layerIn_, layerTaken_;
    size_t queuedAnswers_ = 0;
    std::string openNote_;
    std::string refusal_;
    bool fellBack_ = false;
    LineSettings settings_;
    std::atomic<bool> comPortOn_{false};
    std::atomic<uint8_t> modemState_{0};
    std::atomic<bool> modemKnown_{false};
    std::atomic<bool> dtr_{true}, rts_{true};
    std::atomic<uint64_t> commandsSeen_{0};
    // The reachability probe of Present; the connection it made is kept
    // for the Open that follows, so a server sees one connection, not two
    // (ser2net opens the serial device, and with it resets many boards,
    // on every connection).
    ConnectAttempt probe_;
    // A host name looked up for the probe on a thread of its own (a name
    // server may take seconds); the thread leaves its result here and
    // may outlive the port.
    struct Lookup {
        std::mutex mutex;
        bool done = false;
        int error = 0;
        SocketAddresses addresses;
    };
    std::shared_ptr<Lookup> lookup_;
    bool looking_ = false;  // the probe's addresses are still to be had
    Resolver resolve_;
    // The probe's addresses: an address literal at once, a name through
    // lookup_ (false while it runs). error is set when it failed.
    bool ProbeAddresses(const NetworkAddress& address, SocketAddresses& out, int& error);
    SocketId held_ = kNoSocket;
    std::string probeName_;
    int64_t probeStarted_ = 0;
};

}  // namespace vx
