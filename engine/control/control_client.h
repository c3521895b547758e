#pragma once
// The command line as a client of a running window's control channel,
// without a display: `vexilon64 --send FILE`, `vexilon64 status` and the
// other subcommands (kControlUsage). Exit statuses a build task can use:
// 0 done, 1 the board reported an error (or the window could not do it),
// 2 usage, 3 time limit, 4 no window to talk to.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

enum ControlExit : int { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitTimeLimit = 3, kExitNoWindow = 4 };

inline constexpr const char* kControlUsage =
    "usage: vexilon64 [--to PORT] [--json] COMMAND [ARGUMENTS]   (talks to a running window)\n"
    "  --send FILE, send FILE  send a program line by line, waiting for the prompt after each;\n"
    "                          stops at the first line the board answers with an error\n"
    "      [--prompt RE] [--error RE] [--line-timeout S]\n"
    "  paste FILE              the paced paste of FILE, as \"from text file\"\n"
    "  type TEXT [--no-enter] [--expect RE] [--timeout S]   type TEXT and Enter; wait for RE\n"
    "  expect RE [--timeout S] wait until a line the board sends matches RE (default 10 s)\n"
    "  status | screen [--png FILE] | history [N] | events [--timeout S]\n"
    "  break | dtr on|off | rts on|off | cancel\n"
    "  connect [PORT] | disconnect | release | retake\n"
    "  xmodem-send FILE | xmodem-receive FILE\n"
    "  --to PORT   the window that has PORT open (or the socket's path); without it the only window\n"
    "  --json      print the replies as they come (one JSON object a line)\n"
    "exit status: 0 done, 1 failed or the board reported an error, 2 usage, 3 time limit, 4 no window\n";

// Whether the arguments ask for a control command rather than a window.
bool IsControlCommand(const std::vector<std::string>& args);
// Runs it; returns the exit status.
int RunControlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The exit status for a reply line ({"ok":...,"code":...}).
int ExitStatusOf(std::string_view replyLine);

}  // namespace vx
