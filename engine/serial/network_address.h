#pragma once
// Network port names: tcp://HOST:PORT (raw bytes), telnet://HOST:PORT
// (telnet), rfc2217://HOST:PORT (telnet with the serial port control of
// RFC 2217). HOST is a name, an IPv4 address or an [IPv6] literal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

enum class NetScheme { Tcp, Telnet, Rfc2217 };

struct NetworkAddress {
    NetScheme scheme = NetScheme::Tcp;
    std::string host;  // without the brackets of an IPv6 literal
    uint16_t port = 0;
    // How much of the parsed text the address took; what follows is the
    // connection's rate and format.
    size_t length = 0;
};

// "scheme://" with a scheme of letters, digits, + - . before it.
bool HasScheme(std::string_view name);

// Parses the address at the start of name. Nothing, with a reason in error,
// when name has no scheme, an unknown one, or no host and port after it.
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name, std::string* error = nullptr);

std::string_view SchemeName(NetScheme scheme);
// "rfc2217://[::1]:2217"
std::string NetworkAddressText(const NetworkAddress& address);

}  // namespace vx
