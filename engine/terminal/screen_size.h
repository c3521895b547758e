#pragma once
// The text screen's size in cells; every part of the terminal shares it.
namespace vx {

inline constexpr int kCols = 80;
inline constexpr int kRows = 24;

}  // namespace vx
