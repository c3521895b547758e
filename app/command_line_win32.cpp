#include "command_line.h"

namespace vx {

std::string_view UsagePortText() { return "  PORT              COM port name, e.g. COM3 or COM12,\n"; }

std::string_view UsageExamplesText() {
    return "examples:\n"
           "  vexilon64 COM3:115200\n"
           "  vexilon64 COM12:9600:7E1 --flow rts-cts\n"
           "  vexilon64 COM3 --log \"%USERPROFILE%\\Documents\\board.log\"\n";
}

}  // namespace vx
