/*
 * Converts the moment with localtime_r, which fills the caller's tm instead of shared storage.
 */
#include <time.h>

#include "common/local_zone.h"

namespace vx {

bool LocalTimeOf(int64_t seconds, std::tm& out) {
    static_assert(sizeof(std::time_t) >= sizeof(int64_t), "a 32-bit time_t ends in January 2038");
    const std::time_t t = seconds;
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace vx
