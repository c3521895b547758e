#include "command_line.h"

#include <cctype>
#include <charconv>

namespace vx {

namespace {

constexpr int32_t kMaxBaud = 4000000;

std::optional<int32_t> ParseBaud(std::string_view s) {
    int32_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v <= 0 || v > kMaxBaud) return std::nullopt;
    return v;
}

std::optional<PortArgument> ParsePortArgument(std::string_view arg, std::string& error) {
    PortArgument out;
    // The device path itself may not contain a colon; everything after the
    // first one is rate and format.
    const auto c1 = arg.find(':');
    out.port = std::string(arg.substr(0, c1));
    if (out.port.empty()) {
        error = "missing port name";
        return std::nullopt;
    }
    if (c1 == std::string_view::npos) return out;
    const std::string_view rest = arg.substr(c1 + 1);
    const auto c2 = rest.find(':');
    const auto baud = ParseBaud(rest.substr(0, c2));
    if (!baud) {
        error = "bad baud rate \"" + std::string(rest.substr(0, c2)) + "\"";
        return std::nullopt;
    }
    out.baud = *baud;
    if (c2 == std::string_view::npos) return out;
    const auto format = NormaliseLineFormat(rest.substr(c2 + 1));
    if (!format) {
        error = "bad line format \"" + std::string(rest.substr(c2 + 1)) + "\" (expected e.g. 8-N-1)";
        return std::nullopt;
    }
    out.format = *format;
    return out;
}

}  // namespace

std::optional<std::string> NormaliseLineFormat(std::string_view t) {
    if (t.size() != 5 || t[1] != '-' || t[3] != '-') return std::nullopt;
    const char data = t[0];
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(t[2])));
    const char stop = t[4];
    if ((data != '7' && data != '8') || (parity != 'N' && parity != 'O' && parity != 'E') ||
        (stop != '1' && stop != '2'))
        return std::nullopt;
    return std::string{data, '-', parity, '-', stop};
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            cl.help = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        } else if (cl.connect) {
            error = "more than one port given";
            return std::nullopt;
        } else {
            auto port = ParsePortArgument(a, error);
            if (!port) return std::nullopt;
            cl.connect = std::move(port);
        }
    }
    return cl;
}

}  // namespace vx
