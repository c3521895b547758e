#pragma once
// vexilon64-replay: feeds a captured byte stream through the receive path
// and writes the screen text, a PNG, the bytes sent back, the state and the
// history.
#include <string>
#include <vector>

namespace vx {

inline constexpr const char* kReplayUsage =
    "usage: vexilon64-replay [--text FILE] [--reading FILE] [--png FILE] [--tx FILE] [--state FILE] [--history FILE]\n"
    "                        [--scroll-back LINES] [--find TEXT [--find-older N]]\n"
    "                        [--offline] [--pasting] [--font NAME:SIZE]\n"
    "                        [--bright-mode 0..2] [--font-colour 1..8] [--palette FILE] [INPUT]\n"
    "       vexilon64-replay --help | --version\n";

// Returns the process exit code: 0 success, 2 bad arguments, 1 file errors.
int RunReplay(const std::vector<std::string>& args);

}  // namespace vx
