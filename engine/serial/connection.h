#pragma once
// One connection as every layer passes it on: the dialog, the command line,
// the settings file, the reconnect and the session. The port is the name the
// user chose: a device path, a COM name, or a network address with its
// scheme (tcp://, telnet://, rfc2217://).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// How the line holds a sender back: not at all, by the RTS/CTS lines, or by
// XON/XOFF bytes.
enum class FlowControl { None, RtsCts, XonXoff };

inline constexpr int32_t kDefaultBaud = 38400;
inline constexpr std::string_view kDefaultFormat = "8-N-1";
inline constexpr int32_t kMaxBaud = 4000000;

struct Connection {
    std::string port;
    int32_t baud = 0;  // none chosen yet
    std::string format{kDefaultFormat};
    FlowControl flow = FlowControl::None;

    bool operator==(const Connection&) const = default;
};

// "8-n-1", "8N1" -> "8-N-1"; nothing when the text is not a format the port takes.
std::optional<std::string> NormaliseLineFormat(std::string_view text);
// A decimal rate from 1 to kMaxBaud.
std::optional<int32_t> ParseBaudText(std::string_view text);

// Whether a path names something; the parser asks before it takes a ":N"
// tail of a device name for a rate.
using NameExists = std::function<bool(const std::string&)>;

// "PORT[:BAUD[:FORMAT]]". A network address ends where its port number
// does, so only what follows it can be a rate. Device names such as
// /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 hold colons, so the
// rate and format are split off from the right, and only when they parse; a
// name that exists as given is never split. Nothing, and a one-line reason
// in error, for text that is no connection.
std::optional<Connection> ParseConnection(std::string_view text, const NameExists& exists, std::string& error);

// The network ports that opened, newest first, at most kRecentNetworkPorts;
// the dialog lists them and the settings file keeps them.
inline constexpr size_t kRecentNetworkPorts = 8;
void RememberNetworkPort(std::vector<std::string>& recent, const std::string& port);
// One line of names split by blanks (a network name holds none), and back.
std::vector<std::string> ParseRecentPorts(std::string_view line);
std::string RecentPortsLine(const std::vector<std::string>& recent);

}  // namespace vx
