// Network port names in a connection, the port factory's choice, and the
// telnet layer without sockets: commands taken out of the data wherever the
// reads split them, negotiation answered once, IAC doubled on the way out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "serial/connect_flow.h"
#include "serial/connection.h"
#include "serial/network_address.h"
#include "serial/network_port.h"
#include "serial/offline_port.h"
#include "serial/port_factory.h"
#include "serial/telnet_codec.h"

namespace vx {
namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(static_cast<uint8_t>(x));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ConnectionText, NetworkNamesKeepTheirPortAndTakeATail) {
    struct Case {
        const char* text;
        const char* port;  // nullptr: refused
        int32_t baud;
        const char* format;
    };
    const Case cases[] = {
        {"rfc2217://pi:2217", "rfc2217://pi:2217", kDefaultBaud, "8-N-1"},
        {"rfc2217://pi:2217:115200:8N1", "rfc2217://pi:2217", 115200, "8-N-1"},
        {"tcp://192.168.4.1:23:9600", "tcp://192.168.4.1:23", 9600, "8-N-1"},
        {"telnet://[::1]:2000:57600:7-e-2", "telnet://[::1]:2000", 57600, "7-E-2"},
        {"TCP://Board.local:4000", "TCP://Board.local:4000", kDefaultBaud, "8-N-1"},
        {"tcp://host", nullptr, 0, ""},
        {"tcp://:23", nullptr, 0, ""},
        {"tcp://host:0", nullptr, 0, ""},
        {"tcp://host:65536", nullptr, 0, ""},
        {"tcp://host:23x", nullptr, 0, ""},
        {"tcp://[::1:23", nullptr, 0, ""},
        {"ssh://host:22", nullptr, 0, ""},
        {"rfc2217://pi:2217:fast", nullptr, 0, ""},
        {"rfc2217://pi:2217:115200:9Q9", nullptr, 0, ""},
        // Device names are split from the right as before.
        {"/dev/ttyUSB0:115200", "/dev/ttyUSB0", 115200, "8-N-1"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", kDefaultBaud, "8-N-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto got = ParseConnection(
            c.text, [](const std::string&) { return false; }, error);
        if (!c.port) {
            EXPECT_FALSE(got);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(got) << error;
        EXPECT_EQ(got->port, c.port);
        EXPECT_EQ(got->baud, c.baud);
        EXPECT_EQ(got->format, c.format);
    }
}

TEST(ConnectionText, AddressesParseToHostAndPort) {
    const auto a = ParseNetworkAddress("telnet://[fe80::1]:2217");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, NetScheme::Telnet);
    EXPECT_EQ(a->host, "fe80::1");
    EXPECT_EQ(a->port, 2217);
    EXPECT_EQ(NetworkAddressText(*a), "telnet://[fe80::1]:2217");
    EXPECT_FALSE(HasScheme("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"));
    EXPECT_FALSE(HasScheme("COM3"));
    NetworkPort port;
    EXPECT_TRUE(port.Refusal("tcp://h:1").empty());
    EXPECT_NE(port.Refusal("tcp://h:1:9600").find("more after the port number"), std::string::npos);
    EXPECT_NE(port.Refusal("gopher://h:70").find("unknown scheme"), std::string::npos);
}

TEST(ConnectionText, RecentNetworkPortsAndTheDialogsTypedTail) {
    std::vector<std::string> recent;
    for (const char* p : {"tcp://a:1", "/dev/ttyACM0", "rfc2217://b:2", "tcp://a:1"}) RememberNetworkPort(recent, p);
    EXPECT_EQ(recent, (std::vector<std::string>{"tcp://a:1", "rfc2217://b:2"}));  // newest first, once each
    for (int i = 0; i < 20; ++i) RememberNetworkPort(recent, "tcp://h:" + std::to_string(i + 1));
    EXPECT_EQ(recent.size(), kRecentNetworkPorts);
    EXPECT_EQ(recent.front(), "tcp://h:20");
    // The settings line: junk and repeats are dropped on the way in.
    EXPECT_EQ(ParseRecentPorts("tcp://x:1  bogus rfc2217://[::1]:7 tcp://x:1 ftp://y:2"),
              (std::vector<std::string>{"tcp://x:1", "rfc2217://[::1]:7"}));
    EXPECT_EQ(ParseRecentPorts(RecentPortsLine(recent)), recent);
    // Typed in the dialog with its rate and format after it.
    const auto typed = AcceptChoice("rfc2217://pi:2217:115200:7E1 ", "38400", "8-N-1");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->port, "rfc2217://pi:2217");
    EXPECT_EQ(typed->baud, 115200);
    EXPECT_EQ(typed->format, "7-E-1");
    const auto plain = AcceptChoice("tcp://pi:23", "9600", "8-N-1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, "tcp://pi:23");
    EXPECT_EQ(plain->baud, 9600);
}

TEST(PortFactoryTest, PicksTheLayerFromTheName) {
    OfflinePort device;
    PortFactory ports(device);
    EXPECT_EQ(&ports.For("/dev/ttyACM0"), &device);
    EXPECT_EQ(&ports.For("COM3"), &device);
    SerialPort& net = ports.For("rfc2217://localhost:2217");
    EXPECT_NE(&net, &device);
    EXPECT_EQ(&ports.For("tcp://localhost:23"), &net);  // one layer per kind, kept
    EXPECT_TRUE(ports.OwnsName("telnet://x:1"));
    EXPECT_FALSE(ports.OwnsName("/dev/ttyS0"));
    // A bad network name is refused before anything is opened.
    EXPECT_FALSE(ports.Refusal("tcp://nohost").empty());
    EXPECT_EQ(ports.DevicePath("tcp://h:1"), "tcp://h:1");
}

// The server's bytes as one stream: data with an escaped 0xFF, a
// negotiation, a COM-PORT answer with an escaped IAC in its value, CR NUL.
struct Stream {
    Bytes bytes = Cat({B({'A', kIac, kIac, 'B'}), B({kIac, kDo, kOptBinary}), B({kIac, kWill, kOptEcho}),
                       B({kIac, kSb, kOptComPort, 101, 0, 0, kIac, kIac, 0x10, kIac, kSe}),  // baud 0xFF10
                       B({'C', kIac, kNop, '\r', 0, 'D', kIac, kDo, 99, 'E'}),
                       B({kIac, kSb, kOptComPort, 107, 0x30, kIac, kSe})});
    Bytes data = B({'A', 0xFF, 'B', 'C', '\r', 'D', 'E'});
    // The rest, as the byte monitor shows the telnet layer: the escapes'
    // first IAC and CR's NUL, and every command whole.
    Bytes layer = Cat({B({kIac}), B({kIac, kDo, kOptBinary}), B({kIac, kWill, kOptEcho}),
                       B({kIac, kSb, kOptComPort, 101, 0, 0, kIac, kIac, 0x10, kIac, kSe}), B({kIac, kNop, 0}),
                       B({kIac, kDo, 99}), B({kIac, kSb, kOptComPort, 107, 0x30, kIac, kSe})});
};

TEST(TelnetCodecTest, CommandsSplitAnywhereAcrossReadsNeverReachTheData) {
    const Stream s;
    // Every way to cut the stream in three.
    for (size_t i = 0; i <= s.bytes.size(); ++i) {
        for (size_t j = i; j <= s.bytes.size(); ++j) {
            TelnetCodec codec(true);
            codec.Start();
            Bytes data, reply, layer;
            codec.Decode({s.bytes.data(), i}, data, reply, &layer);
            codec.Decode({s.bytes.data() + i, j - i}, data, reply, &layer);
            codec.Decode({s.bytes.data() + j, s.bytes.size() - j}, data, reply, &layer);
            ASSERT_EQ(data, s.data) << "cut at " << i << " and " << j;
            ASSERT_EQ(layer, s.layer) << "cut at " << i << " and " << j;
            // DO BINARY was asked for: no answer; WILL ECHO refused; DO 99 refused.
            ASSERT_EQ(reply, Cat({B({kIac, kDont, kOptEcho}), B({kIac, kWont, 99})})) << i << " " << j;
            ASSERT_EQ(codec.State().value[kSetBaudRate], 0xFF10u);
            ASSERT_EQ(codec.State().modemState, 0x30);
            ASSERT_EQ(codec.ComPort(), TelnetCodec::Answer::Yes);  // it answered, so it has the option
        }
    }
}

TEST(TelnetCodecTest, NegotiationIsAnsweredOnceAndRefusalsEndIt) {
    TelnetCodec codec(true);
    const Bytes start = codec.Start();
    EXPECT_EQ(start, Cat({B({kIac, kWill, kOptBinary}), B({kIac, kDo, kOptBinary}), B({kIac, kWill, kOptSga}),
                          B({kIac, kDo, kOptSga}), B({kIac, kWill, kOptComPort})}));
    Bytes data, reply;
    // The server agrees to what we asked: nothing to answer, twice over.
    const Bytes agree = Cat({B({kIac, kDo, kOptBinary}), B({kIac, kWill, kOptBinary}), B({kIac, kDo, kOptComPort})});
    codec.Decode(agree, data, reply);
    codec.Decode(agree, data, reply);
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(codec.ServerBinary());
    EXPECT_EQ(codec.ComPort(), TelnetCodec::Answer::Yes);
    // It turns binary off: acknowledged once; a second refusal is not answered.
    codec.Decode(B({kIac, kWont, kOptBinary, kIac, kWont, kOptBinary}), data, reply);
    EXPECT_EQ(reply, B({kIac, kDont, kOptBinary}));
    EXPECT_FALSE(codec.ServerBinary());
    // A refusal of COM-PORT-OPTION.
    TelnetCodec other(true);
    other.Start();
    reply.clear();
    other.Decode(B({kIac, kDont, kOptComPort}), data, reply);
    EXPECT_EQ(other.ComPort(), TelnetCodec::Answer::No);
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(data.empty());
    // Plain telnet refuses COM-PORT-OPTION when a server offers it.
    TelnetCodec plain(false);
    plain.Start();
    plain.Decode(B({kIac, kDo, kOptComPort}), data, reply);
    EXPECT_EQ(reply, B({kIac, kWont, kOptComPort}));
}

TEST(TelnetCodecTest, OddServersAreReadLeniently) {
    TelnetCodec codec(true);
    codec.Start();
    Bytes data, reply;
    // Answers with the client's own code, a subnegotiation that never ends
    // with IAC SE, and one far too long.
    Bytes odd = B({kIac, kSb, kOptComPort, kSetDataSize, 7, kIac, kSe});
    odd = Cat({odd, B({kIac, kSb, kOptComPort, 103, 3, kIac, kNop, 'x'})});
    Bytes longSub = B({kIac, kSb, kOptComPort, 107});
    longSub.insert(longSub.end(), 1000, 0x20);
    odd = Cat({odd, longSub, B({kIac, kSe, 'y'})});
    codec.Decode(odd, data, reply);
    EXPECT_EQ(codec.State().value[kSetDataSize], 7u);
    EXPECT_EQ(codec.State().value[kSetParity], 3u);
    EXPECT_EQ(codec.State().answers[kNotifyModemState], 0u);  // the long one was dropped
    EXPECT_EQ(data, B({'x', 'y'}));
}

TEST(TelnetCodecTest, SentBytesHaveIacDoubledAndCrPaddedOutsideBinary) {
    TelnetCodec codec(true);
    codec.Start();
    Bytes out;
    const Bytes payload = B({'a', 0xFF, '\r', 'b', 0xFF, 0xFF});
    codec.Encode(payload, out);
    EXPECT_EQ(out, B({'a', 0xFF, 0xFF, '\r', 0, 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes data, reply;
    codec.Decode(B({kIac, kDo, kOptBinary}), data, reply);
    out.clear();
    codec.Encode(payload, out);
    EXPECT_EQ(out, B({'a', 0xFF, 0xFF, '\r', 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
    // A rate whose bytes hold 0xFF is escaped inside the command too.
    EXPECT_EQ(TelnetCodec::SetBaudRate(0x0001C2FF),
              B({kIac, kSb, kOptComPort, kSetBaudRate, 0, 1, 0xC2, 0xFF, 0xFF, kIac, kSe}));
}

TEST(TelnetCodecTest, ARefusalFloodGivesOneAnswerPerRequestAndNoGrowth) {
    TelnetCodec codec(true);
    codec.Start();
    Bytes flood;
    for (int i = 0; i < 10000; ++i) flood = Cat({flood, B({kIac, kWill, 200, kIac, kSb, 1, 2, 3})});
    Bytes data, reply;
    codec.Decode(flood, data, reply);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(reply.size(), 3u * 10000);
}

}  // namespace
}  // namespace vx
