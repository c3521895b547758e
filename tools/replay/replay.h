#pragma once
// vexilon64-replay: feeds a captured byte stream through the receive path
// and writes the screen text, a PNG, the bytes sent back and the state.
#include <string>
#include <vector>

namespace vx {

// Returns the process exit code: 0 success, 2 bad arguments, 1 file errors.
int RunReplay(const std::vector<std::string>& args);

}  // namespace vx
