#pragma once
// The C library's local time, whose thread-safe form differs per system
// (local_zone_posix.cpp, local_zone_win32.cpp).
// Seconds are 64-bit on every build: 32-bit Windows' time_t is 32-bit and
// ends in January 2038.
#include <cstdint>
#include <ctime>

namespace vx {

// The broken-down local time of a moment (seconds since 1970); false when
// the library refuses.
bool LocalTimeOf(int64_t seconds, std::tm& out);

}  // namespace vx
