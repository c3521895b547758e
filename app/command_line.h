#pragma once
// The command line: the connection to open at start-up as the quick
// reconnect would, without the dialog, and the answers given without a window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/key_translator.h"
#include "serial/connection.h"
#include "serial/serial_port.h"

namespace vx {

struct CommandLine {
    std::optional<Connection> connect;
    // Logging into this file from the start, appended to its contents.
    std::optional<std::string> logFile;
    bool logTimestamps = false;
    bool logRaw = false;
    // The byte monitor's window opens with the terminal's.
    bool monitor = false;
    // No control channel for this window (editors and scripts cannot reach it).
    bool noControl = false;
    // What Enter sends, over the saved setting.
    std::optional<EnterSends> enter;
    bool help = false;
    bool version = false;
};

// Each system's own names in the examples.
#ifdef _WIN32
#define VX_USAGE_PORT "  PORT              COM port name, e.g. COM3 or COM12,\n"
#define VX_USAGE_EXAMPLES                         \
    "examples:\n"                                 \
    "  vexilon64 COM3:115200\n"                   \
    "  vexilon64 COM12:9600:7E1 --flow rts-cts\n" \
    "  vexilon64 COM3 --log \"%USERPROFILE%\\Documents\\board.log\"\n"
#else
#define VX_USAGE_PORT \
    "  PORT              serial device path, any name, e.g. /dev/ttyACM0 or /dev/serial/by-path/...,\n"
#define VX_USAGE_EXAMPLES ""
#endif

inline constexpr const char* kUsageText =
    "usage: vexilon64 [OPTION]... [PORT[:BAUD[:FORMAT]]]\n" VX_USAGE_PORT
    "                    or a network port: tcp://HOST:PORT, telnet://HOST:PORT, rfc2217://HOST:PORT\n"
    "  BAUD              line rate after the port, default 38400\n"
    "  FORMAT            line format after the rate: 8-N-1 (default), 8N1, 7E1, 7-O-2 ...\n"
    "  -b, --baud N      line rate, overrides BAUD\n"
    "  -f, --format F    line format (data bits 7 or 8, parity N, O or E, stop bits 1 or 2)\n"
    "      --flow MODE   flow control: none (default), rts-cts or xon-xoff\n"
    "      --log FILE    log the received text into FILE from the start (appended)\n"
    "  --log-timestamps  start each logged line with [YYYY-MM-DD HH:MM:SS.mmm]\n"
    "      --log-raw     log every received byte as it arrives, not the shown text\n"
    "      --monitor     open the byte monitor beside the terminal\n"
    "      --no-control  no control channel: editors and scripts cannot reach this window\n"
    "      --enter E     what Enter sends: cr (default), crlf or lf; Alt+Enter sends CR LF, Ctrl+Enter LF\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n" VX_USAGE_EXAMPLES;
#undef VX_USAGE_PORT
#undef VX_USAGE_EXAMPLES

// Whether a path names something on disk; the parser asks before it takes a
// ":N" tail of a port name for a rate.
using PathExists = NameExists;
bool PathExistsOnDisk(const std::string& path);

// Parses the arguments after the program name (Qt's own already removed).
// On bad arguments returns nothing and sets error to a one-line reason.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error,
                                            const PathExists& exists = PathExistsOnDisk);

// The arguments without Qt's own options (-platform NAME, --display :1,
// -style=fusion ...), which Qt takes itself: what is left is parsed before
// Qt starts, so a bad argument is reported without a display.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);

// The port, rate and format words are the connection's: ParseConnection,
// ParseBaudText and NormaliseLineFormat in serial/connection.h.
// The --flow words are the port layer's: ParseFlowControl in serial/serial_port.h.

}  // namespace vx
