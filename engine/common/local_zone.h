#pragma once
// The C library's local time, whose thread-safe form differs per system
// (local_zone_posix.cpp, local_zone_win32.cpp).
#include <ctime>

namespace vx {

// The broken-down local time of a moment; false when the library refuses.
bool LocalTimeOf(std::time_t seconds, std::tm& out);

}  // namespace vx
