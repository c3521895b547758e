#include "serial/network_address.h"

#include <cctype>
#include <charconv>

namespace vx {

namespace {

constexpr std::string_view kSeparator = "://";

// The cast matters: the <cctype> functions are undefined for a negative char other than EOF.
bool SchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<NetworkAddress> Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

}  // namespace

bool HasScheme(std::string_view name) {
    const size_t sep = name.find(kSeparator);
    if (sep == std::string_view::npos || sep == 0) return false;
    for (size_t i = 0; i < sep; ++i)
        if (!SchemeChar(name[i])) return false;
    return std::isalpha(static_cast<unsigned char>(name[0])) != 0;
}

std::string_view SchemeName(NetScheme scheme) {
    switch (scheme) {
        case NetScheme::Telnet: return "telnet";
        case NetScheme::Rfc2217: return "rfc2217";
        default: return "tcp";
    }
}

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name, std::string* error) {
    if (!HasScheme(name)) return Fail(error, "no scheme:// before the address");
    const size_t sep = name.find(kSeparator);
    const std::string scheme = Lower(name.substr(0, sep));
    NetworkAddress a;
    if (scheme == "tcp") a.scheme = NetScheme::Tcp;
    else if (scheme == "telnet") a.scheme = NetScheme::Telnet;
    else if (scheme == "rfc2217") a.scheme = NetScheme::Rfc2217;
    else return Fail(error, "unknown scheme \"" + scheme + "://\" (tcp://, telnet:// or rfc2217://)");

    size_t pos = sep + kSeparator.size();
    // Brackets let the host contain colons, which would otherwise be taken for the start of the
    // port.
    if (pos < name.size() && name[pos] == '[') {
        const size_t close = name.find(']', pos);
        if (close == std::string_view::npos) return Fail(error, "an IPv6 address without its closing ]");
        a.host = std::string(name.substr(pos + 1, close - pos - 1));
        pos = close + 1;
    } else {
        const size_t colon = name.find(':', pos);
        const size_t end = colon == std::string_view::npos ? name.size() : colon;
        a.host = std::string(name.substr(pos, end - pos));
        pos = end;
    }
    if (a.host.empty()) return Fail(error, "no host name in " + std::string(name));
    for (char c : a.host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@')
            return Fail(error, "\"" + a.host + "\" is no host name");
    if (pos >= name.size() || name[pos] != ':') return Fail(error, "no :PORT after the host in " + std::string(name));
    ++pos;
    size_t end = pos;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    unsigned value = 0;
    const auto [p, ec] = std::from_chars(name.data() + pos, name.data() + end, value);
    // from_chars reports overflow in ec, so a very long number fails here just as 0 or 70000 does.
    if (end == pos || ec != std::errc() || value == 0 || value > 65535)
        return Fail(error, "bad port number after the host in " + std::string(name) + " (1 to 65535)");
    if (end < name.size() && name[end] != ':')
        return Fail(error, "unexpected \"" + std::string(name.substr(end)) + "\" after the port number");
    a.port = static_cast<uint16_t>(value);
    a.length = end;
    return a;
}

std::string NetworkAddressText(const NetworkAddress& a) {
    // A host with a colon needs its brackets back, or ParseNetworkAddress would end the host at
    // that colon: ::1 is written as [::1].
    const bool bracket = a.host.find(':') != std::string::npos;
    return std::string(SchemeName(a.scheme)) + "://" + (bracket ? "[" + a.host + "]" : a.host) + ":" +
           std::to_string(a.port);
}

}  // namespace vx
