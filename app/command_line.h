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

// The --help text, with each system's own names for the port and examples
// (command_line_linux.cpp, command_line_win32.cpp).
std::string UsageText();
std::string_view UsagePortText();
std::string_view UsageExamplesText();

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
