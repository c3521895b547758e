#pragma once
// The program's version, shown as the last entry of the popup menu.
namespace vx {
inline constexpr const char* kProgramVersion = "0.1.0";
}
