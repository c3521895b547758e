#pragma once
// The bell without Qt Multimedia: the tone handed to the system's own sound
// player where there is one (Windows' PlaySound), which plays it on the
// default output; elsewhere there is none and the bell is silent.
#include <cstdint>
#include <vector>

namespace vx {

// Whether this system has a player for the tone.
bool SystemBellPlays();
// GUI thread. Starts the tone over if the last one is still playing; silent
// when there is no output.
void PlaySystemBell(std::vector<uint8_t> wave);

}  // namespace vx
