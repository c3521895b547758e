#pragma once
// The program's version, shown as the last entry of the popup menu and by
// --version; it comes from the build (the project's version in CMakeLists.txt).
#include "build_info.h"

namespace vx {
inline constexpr const char* kProgramVersion = VX_VERSION;
}
