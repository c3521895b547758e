#include "bell_system.h"

namespace vx {

// Without Qt Multimedia the bell is silent here.
bool SystemBellPlays() { return false; }
void PlaySystemBell(std::vector<uint8_t>) {}

}  // namespace vx
