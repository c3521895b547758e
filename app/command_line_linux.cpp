#include "command_line.h"

namespace vx {

std::string_view UsagePortText() {
    return "  PORT              serial device path, any name, e.g. /dev/ttyACM0 or /dev/serial/by-path/...,\n";
}

std::string_view UsageExamplesText() { return ""; }

}  // namespace vx
