#include <time.h>

#include "common/local_zone.h"

namespace vx {

// The 64-bit form, whatever width time_t has in this build.
bool LocalTimeOf(int64_t seconds, std::tm& out) {
    const __time64_t t = seconds;
    return _localtime64_s(&out, &t) == 0;
}

}  // namespace vx
