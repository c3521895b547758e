#pragma once
// The bell on Windows without Qt Multimedia: the tone handed to the
// system's sound player, which plays it on the default output.
#include <cstdint>
#include <vector>

namespace vx {

// GUI thread. Starts the tone over if the last one is still playing; silent
// when there is no output.
void PlayWindowsBell(std::vector<uint8_t> wave);

}  // namespace vx
