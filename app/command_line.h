#pragma once
// The one optional argument: PORT[:BAUD[:FORMAT]], the connection to open
// at start-up as the quick reconnect would, without the dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/serial_port.h"

namespace vx {

struct PortArgument {
    std::string port;
    int32_t baud = 38400;
    std::string format = "8-N-1";
    FlowControl flow = FlowControl::None;
};

struct CommandLine {
    std::optional<PortArgument> connect;
    bool help = false;
};

inline constexpr const char* kUsageText =
    "usage: vexilon64 [PORT[:BAUD[:FORMAT]]]\n"
    "  PORT    serial device path, e.g. /dev/ttyACM0\n"
    "  BAUD    line rate, default 38400\n"
    "  FORMAT  data bits (7 or 8), parity (N, O or E), stop bits (1 or 2), default 8-N-1\n";

// Parses the arguments after the program name (Qt's own already removed).
// On bad arguments returns nothing and sets error to a one-line reason.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

// "8-n-1" -> "8-N-1"; nothing when the text is not a format the port takes.
std::optional<std::string> NormaliseLineFormat(std::string_view text);

}  // namespace vx
