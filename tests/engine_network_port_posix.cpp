// The network port against scripted servers on the loopback: raw bytes both
// ways, the RFC 2217 settings read back (taken, refused, never answered),
// telnet bytes kept out of the data when a server splits them, a server that
// closes, one that refuses, and one that floods negotiation; and the
// session's connect in the background, against a silent host and a server
// silent on COM-PORT-OPTION.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "control/control_server.h"
#include "input/key_codes.h"
#include "serial/byte_tap.h"
#include "serial/network_port.h"
#include "serial/offline_port.h"
#include "serial/port_driver.h"
#include "serial/port_factory.h"
#include "serial/rings.h"
#include "serial/serial_thread.h"
#include "serial/telnet_codec.h"
#include "session/session.h"
#include "support/engine_serial_fixtures.h"
#include "support/session_probe.h"

namespace vx {
namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

// One connection accepted on 127.0.0.1 and handed to the script on its own
// thread.
class ScriptedServer {
public:
    using Script = std::function<void(ScriptedServer&)>;
    explicit ScriptedServer(Script script, int receiveBuffer = 0) : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            fd_ = ::accept(listen_, nullptr, nullptr);
            if (fd_ >= 0) script_(*this);
            if (fd_ >= 0) ::close(fd_);
        });
    }
    ~ScriptedServer() {
        Wait();
        ::close(listen_);
    }
    // The script has ended: got is the server's whole record.
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    std::string Name(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }

    void Send(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t w = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (w <= 0) return;
            done += static_cast<size_t>(w);
        }
    }
    // Everything received until the stream holds `until` (or time runs out).
    Bytes ReadUntil(const std::function<bool(const Bytes&)>& until, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!until(got) && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[4096];
            const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    void Close() {
        ::close(fd_);
        fd_ = -1;
    }
    // Ends the stream and reads on until the client has closed too, so the
    // close is an end of stream, never a reset for bytes left unread.
    void Finish() {
        ::shutdown(fd_, SHUT_WR);
        ReadUntil([](const Bytes&) { return false; }, 5000);
        Close();
    }

    Bytes got;

private:
    Script script_;
    int listen_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Reads as the I/O thread does until want bytes came or the port failed.
int ReadFromPort(NetworkPort& port, Bytes& out, size_t want, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < want && std::chrono::steady_clock::now() < end) {
        port.WaitEvents(20, true, true);
        int32_t queued = 0;
        if (const int e = port.QueuedCount(queued)) return e;
        uint8_t buf[250];
        int32_t got = 0;
        port.Read(buf, std::min<int32_t>(queued, 250), got);
        out.insert(out.end(), buf, buf + got);
    }
    return 0;
}

LineSettings Settings(int32_t baud) {
    LineSettings s;
    s.baud = baud;
    s.dataBits = 8;
    s.parity = kParityEven;
    s.stopBits = 1;
    return s;
}

// An RFC 2217 server's answer: the client's code plus 100 and a value.
Bytes Answer(uint8_t code, Bytes value) {
    Bytes out{kIac, kSb, kOptComPort, static_cast<uint8_t>(code + kServerOffset)};
    for (uint8_t b : value) {
        out.push_back(b);
        if (b == kIac) out.push_back(kIac);
    }
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

// Takes COM-PORT-OPTION and answers each setting with `baud` for the rate
// and the asked value for the rest.
void AnswerSettings(ScriptedServer& s, uint32_t baud) {
    s.ReadUntil([](const Bytes& b) { return Contains(b, {kIac, kWill, kOptComPort}); });
    s.Send({kIac, kDo, kOptComPort, kIac, kWill, kOptBinary, kIac, kDo, kOptBinary});
    s.ReadUntil([](const Bytes& b) { return Contains(b, {kIac, kSb, kOptComPort, kSetControl}); });
    s.Send(Answer(kSetBaudRate, {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                                 static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)}));
    s.Send(Answer(kSetDataSize, {8}));
    s.Send(Answer(kSetParity, {3}));
    s.Send(Answer(kSetStopSize, {1}));
    s.Send(Answer(kSetControl, {1}));
}

TEST(NetworkPortTest, RawTcpCarriesEveryByteBothWaysAndTellsAClose) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ScriptedServer server([&](ScriptedServer& s) {
        s.Send(all);
        s.ReadUntil([](const Bytes& b) { return b.size() >= 256; });
        s.Close();
    });
    NetworkPort port;
    ASSERT_EQ(port.Open(server.Name("tcp")), 0);
    EXPECT_EQ(port.ApplyLineSettings(Settings(115200)), 0);
    ASSERT_EQ(port.Write(all.data(), 256), 0);
    Bytes got;
    ASSERT_EQ(ReadFromPort(port, got, 256), 0);
    EXPECT_EQ(got, all);
    Bytes more;
    EXPECT_EQ(ReadFromPort(port, more, 1), kNetClosedByServer);
    EXPECT_EQ(port.MessageText(kNetClosedByServer), "closed by the server");
    port.Close();
    server.Wait();
    EXPECT_EQ(server.got, all);  // 0xFF and CR go out as they are
}

TEST(NetworkPortTest, Rfc2217SettingsAreSentAndReadBack) {
    ScriptedServer server([](ScriptedServer& s) {
        AnswerSettings(s, 115200);
        // Data with 0xFF, its IAC cut between two sends, and a modem report.
        s.Send({'o', 'k', kIac});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        s.Send({kIac, '!'});
        s.Send(Answer(kNotifyModemState, {kModemCts | kModemDsr}));
        s.ReadUntil([](const Bytes& b) {
            return Contains(b, {kIac, kSb, kOptComPort, kSetControl, kControlBreakOff});
        });
    });
    NetworkPort port;
    ASSERT_EQ(port.Open(server.Name("rfc2217")), 0);
    ASSERT_EQ(port.ApplyLineSettings(Settings(115200)), 0);
    EXPECT_TRUE(port.ComPortOn());
    EXPECT_TRUE(port.OpenNote().empty()) << port.OpenNote();
    Bytes got;
    ASSERT_EQ(ReadFromPort(port, got, 4), 0);
    EXPECT_EQ(got, (Bytes{'o', 'k', 0xFF, '!'}));
    ModemLines lines;
    ASSERT_EQ(ReadFromPort(port, got, 5, 300), 0);  // lets the report in
    ASSERT_TRUE(port.ReadModemLines(lines));
    EXPECT_TRUE(lines.cts && lines.dsr);
    // Break on and off are queued and sent by the socket's owner.
    EXPECT_TRUE(port.SetBreak(true));
    EXPECT_TRUE(port.SetBreak(false));
    const uint8_t iac = 0xFF;
    ASSERT_EQ(port.Write(&iac, 1), 0);
    server.Wait();
    port.Close();
    const Bytes& sent = server.got;
    EXPECT_TRUE(Contains(sent, {kIac, kSb, kOptComPort, kSetBaudRate, 0x00, 0x01, 0xC2, 0x00, kIac, kSe}));
    EXPECT_TRUE(Contains(sent, {kIac, kSb, kOptComPort, kSetParity, 3, kIac, kSe}));
    EXPECT_TRUE(Contains(sent, {kIac, kSb, kOptComPort, kPurgeData, 3, kIac, kSe}));
    EXPECT_TRUE(Contains(sent, {kIac, kSb, kOptComPort, kSetControl, kControlBreakOn, kIac, kSe}));
}

TEST(NetworkPortTest, ARefusedRateIsARefusalWithTheServersAnswer) {
    ScriptedServer server([](ScriptedServer& s) {
        AnswerSettings(s, 9600);
        s.ReadUntil([](const Bytes&) { return false; }, 300);
    });
    NetworkPort port;
    ASSERT_EQ(port.Open(server.Name("rfc2217")), 0);
    const int e = port.ApplyLineSettings(Settings(250000));
    EXPECT_EQ(e, kNetSettingRefused);
    EXPECT_EQ(port.MessageText(e), "the server did not take the rate 250000 (it answered 9600)");
    port.Close();
}

TEST(NetworkPortTest, NoAnswerToComPortFallsBackToPlainTelnet) {
    ScriptedServer server([](ScriptedServer& s) {
        // Speaks only once spoken to, and then not of COM-PORT-OPTION.
        s.ReadUntil([](const Bytes& b) { return !b.empty(); });
        s.Send({'h', 'i'});
        s.ReadUntil([](const Bytes& b) { return Contains(b, {'x'}); });
    });
    NetworkPort port;
    port.SetAnswerTimes(300, 300);
    ASSERT_EQ(port.Open(server.Name("rfc2217")), 0);
    ASSERT_EQ(port.ApplyLineSettings(Settings(115200)), 0);
    EXPECT_FALSE(port.ComPortOn());
    EXPECT_NE(port.OpenNote().find("plain telnet"), std::string::npos);
    Bytes got;
    ASSERT_EQ(ReadFromPort(port, got, 2), 0);
    EXPECT_EQ(got, (Bytes{'h', 'i'}));  // what came while waiting is kept
    const uint8_t x = 'x';
    EXPECT_EQ(port.Write(&x, 1), 0);
    ModemLines lines;
    EXPECT_FALSE(port.ReadModemLines(lines));
    port.Close();
}

TEST(NetworkPortTest, AServerThatTakesComPortLateStillGetsTheSettings) {
    ScriptedServer server([](ScriptedServer& s) {
        s.ReadUntil([](const Bytes& b) { return Contains(b, {kIac, kWill, kOptComPort}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the client's wait
        s.Send({kIac, kDo, kOptComPort});
        s.ReadUntil([](const Bytes& b) { return Contains(b, {kIac, kSb, kOptComPort, kPurgeData}); });
    });
    NetworkPort port;
    port.SetAnswerTimes(200, 200);
    ASSERT_EQ(port.Open(server.Name("rfc2217")), 0);
    ASSERT_EQ(port.ApplyLineSettings(Settings(57600)), 0);
    EXPECT_FALSE(port.ComPortOn());
    Bytes got;
    ReadFromPort(port, got, 1, 1000);  // the I/O thread's reads take the late DO
    EXPECT_TRUE(port.ComPortOn());
    server.Wait();
    port.Close();
    EXPECT_TRUE(Contains(server.got, {kIac, kSb, kOptComPort, kSetBaudRate, 0x00, 0x00, 0xE1, 0x00, kIac, kSe}));
}

TEST(NetworkPortTest, AFloodOfNegotiationIsAnsweredWithinBoundsAndTheDataGetsThrough) {
    ScriptedServer server(
        [](ScriptedServer& s) {
            Bytes flood;
            for (int i = 0; i < 100000; ++i) flood.insert(flood.end(), {kIac, kDo, 77});
            flood.insert(flood.end(), {'e', 'n', 'd'});
            s.Send(flood);
            // Reads nothing for a while, through a small window, so the
            // answers pile up in the client; then takes what came.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            s.ReadUntil([](const Bytes&) { return false; }, 1000);
        },
        4096);
    NetworkPort port;
    ASSERT_EQ(port.Open(server.Name("telnet")), 0);
    Bytes got;
    ASSERT_EQ(ReadFromPort(port, got, 3), 0);
    EXPECT_EQ(got, (Bytes{'e', 'n', 'd'}));
    EXPECT_GE(port.TelnetCommandsSeen(), 100000u);
    // Keeps answering while the server reads again.
    for (int i = 0; i < 50; ++i) ReadFromPort(port, got, 4, 20);
    server.Wait();
    port.Close();
    // Past the queue's bound answers were dropped: far fewer than one per request.
    EXPECT_LT(server.got.size(), 300000u);
    EXPECT_GT(server.got.size(), 0u);
}

TEST(NetworkPortTest, RefusedAndUnknownAddressesSayWhy) {
    // A port that was just free: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string name = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ::close(probe);
    NetworkPort port;
    const int e = port.Open(name);
    EXPECT_EQ(e, kNetRefused);
    EXPECT_NE(port.MessageText(e).find("refused"), std::string::npos);
    EXPECT_NE(port.Advice(name, e).find("port"), std::string::npos);
    EXPECT_FALSE(port.Present(name));
    EXPECT_EQ(port.Open("tcp://no-such-host.invalid:23"), kNetHostUnknown);
}

TEST(NetworkPortTest, PresentFindsTheServerAndOpenUsesThatConnection) {
    // The server takes one connection only: the open must be the probe's.
    ScriptedServer server([](ScriptedServer& s) { s.ReadUntil([](const Bytes& b) { return !b.empty(); }); });
    NetworkPort port;
    bool present = false;
    for (int i = 0; i < 20 && !present; ++i) present = port.Present(server.Name("tcp"));
    ASSERT_TRUE(present);
    EXPECT_TRUE(port.Present(server.Name("tcp")));
    ASSERT_EQ(port.Open(server.Name("tcp")), 0);
    const uint8_t x = 'x';
    ASSERT_EQ(port.Write(&x, 1), 0);
    server.Wait();
    EXPECT_EQ(server.got, Bytes{'x'});
}

// A name server that takes its time never holds the look for the server:
// the name is looked up once, beside it, and the connection found is the
// one the open then uses.
TEST(NetworkPortTest, AHostNameIsLookedUpWithoutHoldingTheLook) {
    ScriptedServer server([](ScriptedServer& s) { s.ReadUntil([](const Bytes& b) { return !b.empty(); }); });
    std::string name = server.Name("tcp");
    name.replace(name.find("127.0.0.1"), 9, "board.test");
    NetworkPort port;
    std::atomic<int> lookups{0};
    port.SetResolver([&](const std::string& host, uint16_t number, SocketAddresses& out) {
        ++lookups;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return host == "board.test" ? ResolveHost("127.0.0.1", number, out, true) : kNetHostUnknown;
    });
    bool present = false;
    int64_t longest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!present && std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        present = port.Present(name);
        longest = std::max<int64_t>(
            longest,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(present);
    EXPECT_LT(longest, 100) << "a look waited for the name server";
    EXPECT_EQ(lookups.load(), 1);
    ASSERT_EQ(port.Open(name), 0);
    const uint8_t x = 'x';
    ASSERT_EQ(port.Write(&x, 1), 0);
    server.Wait();
    EXPECT_EQ(server.got, Bytes{'x'});
}

// What a server reads as the device's bytes in what the client sent.
Bytes Payload(const Bytes& sent) {
    Bytes payload, answers;
    TelnetCodec reader(false);
    reader.Decode(Bytes{kIac, kWill, kOptBinary}, payload, answers);
    reader.Decode(sent, payload, answers);
    return payload;
}

// The whole path as the program has it: the factory, the driver's open and
// the I/O thread, with every byte value both ways through RFC 2217, a break
// queued from this thread meanwhile, and the server's close a lost link.
// A network port under the I/O thread, as the session runs it; the tap is
// the byte monitor's (null: none).
struct NetworkLinkRig {
    explicit NetworkLinkRig(ByteTap* tap = nullptr) : io{clock, ports, *rings, link, errors, nullptr, tap} {}
    SystemClock clock;
    YieldingClock guiClock;
    test::ScriptedHost host;
    OfflinePort device;
    PortFactory ports{device};
    std::unique_ptr<ByteRings> rings = std::make_unique<ByteRings>(guiClock);
    LinkStatus link;
    ErrorSlot errors;
    PortDriver driver{clock, host, ports, link};
    SerialIoThread io;
};

TEST(NetworkSerialLink, EveryByteBothWaysThenTheCloseIsALostLink) {
    const auto fromServer = test::PatternBytes(65536, 3);
    const auto toServer = test::PatternBytes(65536, 4);
    Bytes escaped;
    for (uint8_t b : fromServer) {
        escaped.push_back(b);
        if (b == kIac) escaped.push_back(kIac);
    }
    ScriptedServer server([&](ScriptedServer& s) {
        AnswerSettings(s, 115200);
        s.Send(escaped);
        // Until the client's whole payload and the break's end came (the
        // break may overtake bytes still queued, as on a serial port).
        s.ReadUntil(
            [&](const Bytes& b) {
                return Payload(b).size() >= toServer.size() && Contains(b, {kSetControl, kControlBreakOff});
            },
            10000);
        s.Finish();
    });
    NetworkLinkRig rig;
    ASSERT_TRUE(rig.driver.OpenPort(server.Name("rfc2217"), 115200, 8, kParityEven, 1)) << rig.host.errors.size();
    ASSERT_TRUE(rig.io.Start());

    Bytes received;
    size_t sent = 0;
    bool breakSent = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!IsLinkFailureCode(rig.errors.ErrorCode.load()) && std::chrono::steady_clock::now() < end) {
        uint8_t b;
        while (rig.rings->RxGet(b)) received.push_back(b);
        if (sent < toServer.size()) {
            const size_t n = std::min<size_t>(255, toServer.size() - sent);
            if (rig.rings->SendText(std::span<const uint8_t>(toServer.data() + sent, n))) sent += n;
        } else if (!breakSent) {
            rig.ports.SetBreak(true);
            rig.ports.SetBreak(false);
            breakSent = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    uint8_t b;
    while (rig.rings->RxGet(b)) received.push_back(b);
    EXPECT_EQ(rig.errors.ErrorCode.load(), kFailQueueCount);
    EXPECT_EQ(rig.errors.ErrorData[0].load(), kNetClosedByServer);
    EXPECT_EQ(rig.ports.MessageText(kNetClosedByServer), "closed by the server");
    rig.driver.ClosePort();
    EXPECT_TRUE(rig.io.StopForTest());
    server.Wait();
    EXPECT_TRUE(received == fromServer) << received.size() << " of " << fromServer.size();
    // The payload as it went out, IAC doubled, between the telnet commands.
    const Bytes payload = Payload(server.got);
    EXPECT_TRUE(payload == toServer) << payload.size() << " of " << toServer.size();
}

// The byte monitor's view: the telnet layer in chunks of its own, the
// negotiation at the connect among them, and the device's bytes alone in
// the rx and tx chunks (which the raw log takes).
TEST(NetworkSerialLink, TheTapShowsTheTelnetLayerApartFromTheDevicesBytes) {
    ScriptedServer server([](ScriptedServer& s) {
        AnswerSettings(s, 115200);
        s.Send({'o', 'k', kIac, kIac});
        s.Send(Answer(kNotifyModemState, {kModemCts}));
        s.ReadUntil([](const Bytes& b) { return Contains(b, {'x'}); });
        s.Finish();
    });
    ByteTap tap;
    tap.SetOn(true);
    NetworkLinkRig rig(&tap);
    ASSERT_TRUE(rig.driver.OpenPort(server.Name("rfc2217"), 115200, 8, kParityEven, 1));
    ASSERT_TRUE(rig.io.Start());
    std::map<TapDirection, Bytes> seen;
    const auto take = [&] {
        tap.Take([&](TapDirection d, Millis, std::span<const uint8_t> b) {
            seen[d].insert(seen[d].end(), b.begin(), b.end());
        });
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool typed = false;
    while (!IsLinkFailureCode(rig.errors.ErrorCode.load()) && std::chrono::steady_clock::now() < end) {
        take();
        uint8_t b;
        while (rig.rings->RxGet(b)) {
        }
        if (!typed && seen[TapDirection::Received].size() >= 3) typed = rig.rings->SendText("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    take();
    rig.driver.ClosePort();
    EXPECT_TRUE(rig.io.StopForTest());
    server.Wait();
    EXPECT_EQ(seen[TapDirection::Received], (Bytes{'o', 'k', 0xFF}));
    EXPECT_EQ(seen[TapDirection::Sent], Bytes{'x'});
    const Bytes& in = seen[TapDirection::TelnetReceived];
    EXPECT_TRUE(Contains(in, {kIac, kDo, kOptComPort}));
    EXPECT_TRUE(Contains(in, Answer(kSetBaudRate, {0x00, 0x01, 0xC2, 0x00})));
    EXPECT_TRUE(Contains(in, Answer(kNotifyModemState, {kModemCts})));
    const Bytes& out = seen[TapDirection::TelnetSent];
    EXPECT_TRUE(Contains(out, {kIac, kWill, kOptComPort}));
    EXPECT_TRUE(Contains(out, {kIac, kSb, kOptComPort, kSetBaudRate, 0x00, 0x01, 0xC2, 0x00, kIac, kSe}));
    EXPECT_FALSE(Contains(out, {'x'}));
}

// ------------------------------------------------- connecting in the background

// A listener whose queue is full: a connect to it gets no answer at all
// (Linux drops the SYN), as a host that is off would.
class FullListener {
public:
    FullListener() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 0);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~FullListener() {
        ::close(filler_);
        ::close(listen_);
    }
    std::string Name(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }

private:
    int listen_ = -1, filler_ = -1;
    uint16_t port_ = 0;
};

class ConnectHost : public test::ScriptedHost {
public:
    bool ChooseConnection(Connection& choice) override {
        choice = answer;
        return true;
    }
    Connection answer;
};

// The program's session with its threads over the factory, on the real
// clock: the window's part is the receive tick, called here as its timer
// would, each call timed.
class NetworkSerialConnect : public ::testing::Test {
protected:
    NetworkSerialConnect() {
        session.StampAll();
        session.StartThreads([] {});
    }

    // Ticks for ms (or until done()); the longest single tick.
    Millis TickFor(int ms, const std::function<bool()>& done = {}) {
        Millis longest = 0;
        const Millis end = clock.Now() + ms;
        while (clock.Now() < end && !(done && done())) {
            const Millis t0 = clock.Now();
            session.Ticks().Receive();
            longest = std::max(longest, clock.Now() - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return longest;
    }
    void CtrlSpace() {
        session.Keys().KeyDown(vk::kSpace, {.ctrl = true});
        session.Keys().KeyUp(vk::kSpace, {.ctrl = true});
    }
    void Type(char ch) { session.Keys().KeyPress(static_cast<uint8_t>(ch)); }
    StatusLineView Status() { return session.Status().NextStatusLine({.now = clock.Now()}, {}); }
    std::string Note() { return Status().note.caption; }
    // The RFC 2217 answers waited for, shortened.
    void ShortAnswers(const std::string& name, int ms) {
        dynamic_cast<NetworkPort&>(ports.For(name)).SetAnswerTimes(ms, ms);
    }
    bool Connecting() { return test::SessionProbe::Connecting(session); }

    SystemClock clock;
    ConnectHost host;
    OfflinePort device;
    PortFactory ports{device};
    Session session{clock, host, ports};
};

TEST_F(NetworkSerialConnect, ASilentHostLeavesTheTicksRunningUntilCtrlSpaceStopsIt) {
    FullListener silent;
    const std::string name = silent.Name("tcp");
    host.answer = {name, 38400, "8-N-1"};
    const Millis start = clock.Now();
    session.Link().Connect(true);  // from the dialog
    EXPECT_LT(clock.Now() - start, 100);
    Type('x');
    const Millis longest = TickFor(600);
    EXPECT_LT(longest, 100) << "a tick waited for the server";
    EXPECT_TRUE(Connecting());
    EXPECT_FALSE(session.Link().Online());
    const StatusLineView v = Status();
    EXPECT_EQ(v.note.caption, "connecting to " + name + " \u2026");
    EXPECT_TRUE(v.note.visible);
    // The times count from the connect's start; the key was kept, not echoed.
    EXPECT_TRUE(v.Label(StatusField::RxAge).visible);
    EXPECT_NE(v.Label(StatusField::RxAge).caption, "00.0s");
    EXPECT_EQ(session.Link().Status().TypeAhead, "x");
    EXPECT_EQ(session.Screen().Text().GridRow(1).find('x'), std::string_view::npos);  // not echoed
    EXPECT_TRUE(session.Status().MenuState().disconnectVisible);

    CtrlSpace();
    EXPECT_TRUE(session.Link().Status().ConnectingTo.empty());
    EXPECT_EQ(Note(), "stopped connecting to " + name);
    TickFor(500, [&] { return !Connecting(); });
    EXPECT_FALSE(Connecting()) << "the connect did not end";
    EXPECT_FALSE(session.Link().Online());
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_TRUE(session.Link().Status().TypeAhead.empty());
}

TEST_F(NetworkSerialConnect, AServerSilentOnComPortGoesOnlineAsPlainTelnetWithTheKeysTypedMeanwhile) {
    ScriptedServer server([](ScriptedServer& s) {
        s.ReadUntil([](const Bytes& b) { return Contains(b, {'h', 'i'}); });
    });
    const std::string name = server.Name("rfc2217");
    ShortAnswers(name, 800);
    session.Link().ConnectTo({name, 115200, "8-N-1"});
    EXPECT_EQ(Note(), "connecting to " + name + " \u2026");
    Type('h');
    Type('i');
    const Millis longest = TickFor(5000, [&] { return session.Link().Online(); });
    EXPECT_LT(longest, 100) << "a tick waited for the server's answer";
    ASSERT_TRUE(session.Link().Online());
    EXPECT_FALSE(Connecting());
    EXPECT_EQ(Note(), "no answer to COM-PORT-OPTION: plain telnet, the server's rate");
    EXPECT_EQ(session.Link().Status().PortName, name);
    server.Wait();
    EXPECT_TRUE(Contains(server.got, {kIac, kWill, kOptComPort}));
    EXPECT_EQ(Payload(server.got), (Bytes{'h', 'i'}));  // once online, after the negotiation
    session.Link().Disconnect();
}

TEST_F(NetworkSerialConnect, DisconnectStopsTheComPortWaitAndARefusalIsToldAsBefore) {
    std::atomic<bool> closed{false};
    ScriptedServer server([&](ScriptedServer& s) {
        s.ReadUntil([](const Bytes&) { return false; }, 3000);  // until the client closes
        closed = true;
    });
    const std::string name = server.Name("rfc2217");
    ShortAnswers(name, 5000);
    host.answer = {name, 115200, "8-N-1"};
    session.Link().Connect(true);
    TickFor(200);
    ASSERT_TRUE(Connecting());
    const Millis stop = clock.Now();
    session.Link().Disconnect();
    TickFor(1000, [&] { return !Connecting() && closed; });
    EXPECT_FALSE(Connecting());
    EXPECT_TRUE(closed) << "the server never saw the close";
    EXPECT_LT(clock.Now() - stop, 500);
    EXPECT_FALSE(session.Link().Online());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(Note(), "stopped connecting to " + name);

    // Nothing listens: the error box says so, as a foreground open did.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    host.answer = {"tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 38400, "8-N-1"};
    ::close(probe);
    session.Link().Connect(true);
    TickFor(2000, [&] { return !Connecting(); });
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("refused"), std::string::npos) << host.errors[0];
    const std::string& linkNote = session.Link().Status().LinkNote;
    EXPECT_TRUE(linkNote.empty()) << linkNote;  // the connecting note went with the connect
    EXPECT_FALSE(session.Link().Online());
}

// A server that comes while the terminal waits for it: the reconnect's own
// open runs in the background too, and ends online by itself.
TEST_F(NetworkSerialConnect, TheWaitingReconnectOpensInTheBackground) {
    // Bound but not listening yet: refused, so the terminal waits.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ShortAnswers(name, 800);
    session.Link().ConnectTo({name, 115200, "8-N-1"});
    TickFor(200);
    ASSERT_TRUE(session.Link().WaitingForPort());
    EXPECT_EQ(Note(), "waiting for " + name + " (no server answers there yet)");

    ::listen(listener, 4);  // accepted by the kernel, never answered
    bool sawConnecting = false;
    const Millis longest = TickFor(5000, [&] {
        sawConnecting = sawConnecting || Note() == "connecting to " + name + " \u2026";
        return session.Link().Online();
    });
    EXPECT_LT(longest, 100);
    EXPECT_TRUE(sawConnecting);
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(Note(), "no answer to COM-PORT-OPTION: plain telnet, the server's rate");
    EXPECT_EQ(session.Link().Status().LinkNote, "reconnected " + name);
    session.Link().Disconnect();
    ::close(listener);
}

size_t Count(const Bytes& hay, const Bytes& needle) {
    size_t n = 0;
    for (auto at = hay.begin(); (at = std::search(at, hay.end(), needle.begin(), needle.end())) != hay.end(); ++at) ++n;
    return n;
}

// A server that takes COM-PORT-OPTION and answers every round of settings
// with 9600 for the rate, until the client leaves.
void RefuseTheRate(ScriptedServer& s) {
    s.ReadUntil([](const Bytes& b) { return Contains(b, {kIac, kWill, kOptComPort}); });
    s.Send({kIac, kDo, kOptComPort});
    for (size_t round = 1;; ++round) {
        const Bytes got = s.ReadUntil([&](const Bytes& b) {
            return Count(b, {kIac, kSb, kOptComPort, kSetControl}) >= round;
        });
        if (Count(got, {kIac, kSb, kOptComPort, kSetControl}) < round) return;  // closed, or time ran out
        s.Send(Answer(kSetBaudRate, {0, 0, 0x25, 0x80}));
        s.Send(Answer(kSetDataSize, {8}));
        s.Send(Answer(kSetParity, {1}));
        s.Send(Answer(kSetStopSize, {1}));
        s.Send(Answer(kSetControl, {1}));
    }
}

// A rate the server does not take is asked about as on a serial port, from
// the tick: Abort leaves the terminal offline; Retry sends the settings
// again, and Ignore then goes online with the server's rate.
TEST_F(NetworkSerialConnect, ARefusedRateGetsTheRetryPromptAndItsAnswersGoOnInTheBackground) {
    {
        ScriptedServer server(RefuseTheRate);
        host.answer = {server.Name("rfc2217"), 250000, "8-N-1"};
        host.answers = {PromptAnswer::Abort};
        session.Link().Connect(true);
        TickFor(5000, [&] { return !Connecting(); });
        ASSERT_EQ(host.prompts.size(), 1u);
        EXPECT_NE(host.prompts[0].find("the server did not take the rate 250000 (it answered 9600)"), std::string::npos)
            << host.prompts[0];
        EXPECT_FALSE(session.Link().Online());
        EXPECT_TRUE(session.Link().Status().ConnectingTo.empty());
        server.Wait();  // the port was closed: the server's read ended
    }
    host.prompts.clear();
    ScriptedServer server(RefuseTheRate);
    host.answer = {server.Name("rfc2217"), 250000, "8-N-1"};
    host.answers = {PromptAnswer::Retry, PromptAnswer::Ignore};
    session.Link().Connect(true);
    TickFor(8000, [&] { return session.Link().Online(); });
    EXPECT_EQ(host.prompts.size(), 2u);
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(session.Link().Status().PortBaud, 250000);
    session.Link().Disconnect();
    server.Wait();
    EXPECT_EQ(Count(server.got, {kIac, kSb, kOptComPort, kSetBaudRate, 0x00, 0x03, 0xD0, 0x90}), 2u);
    EXPECT_TRUE(host.errors.empty());
}

// The control channel's connect to a network port is answered when the
// connect ends, not while it runs; meanwhile the status says so and a
// second connect, which would stop the first, is refused.
TEST_F(NetworkSerialConnect, TheControlChannelsConnectIsAnsweredWhenTheConnectEnds) {
    ScriptedServer server([](ScriptedServer& s) { s.ReadUntil([](const Bytes&) { return false; }, 3000); });
    const std::string name = server.Name("rfc2217");
    ShortAnswers(name, 500);
    ControlServer control(session, clock);
    const int client = control.Open();
    const auto ask = [&](const std::string& line) {
        control.Feed(client, line + "\n");
        control.Step();
        return control.TakeOutput(client);
    };
    EXPECT_EQ(ask(R"({"cmd":"connect","id":1,"port":")" + name + R"("})"), "");
    EXPECT_NE(ask(R"({"cmd":"status","id":2})").find(R"("link":"connecting")"), std::string::npos);
    EXPECT_NE(ask(R"({"cmd":"connect","id":3})").find(R"("code":"busy")"), std::string::npos);
    std::string answer;
    TickFor(3000, [&] {
        control.Step();
        answer += control.TakeOutput(client);
        return !answer.empty();
    });
    EXPECT_TRUE(session.Link().Online());
    EXPECT_NE(answer.find(R"("ok":true,"id":1)"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("port":")" + name + R"(")"), std::string::npos) << answer;
    session.Link().Disconnect();
}

}  // namespace
}  // namespace vx
