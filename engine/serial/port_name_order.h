#pragma once
// The order ports are listed in: letters ignoring case, runs of digits by
// their value, so COM2 comes before COM10 (and ttyUSB2 before ttyUSB10).
#include <string_view>

namespace vx {

bool LessPortName(std::string_view a, std::string_view b);

}  // namespace vx
