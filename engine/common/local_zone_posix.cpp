/*
 * Fills the caller's own tm through localtime_r, sharing no static buffer.
 */
#include <time.h>

#include "common/local_zone.h"

namespace vx {

bool LocalTimeOf(std::time_t seconds, std::tm& out) { return localtime_r(&seconds, &out) != nullptr; }

}  // namespace vx
