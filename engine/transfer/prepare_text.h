#pragma once
// Text preparation for paste and XMODEM send: 7-bit, one CR per line end,
// no control bytes but TAB (and SUB when kept), no trailing blanks, a final
// CR, optionally padded with NUL to whole 128-byte blocks.
#include <string>
#include <string_view>

namespace vx {

std::string PrepareText(std::string_view text, bool keepSub, bool padBlocks);

// Joins the lines of a text file, each followed by CR LF. A line ends at
// CR LF, LF or a lone CR; a final line without an end still counts.
std::string JoinLinesCrLf(std::string_view fileBytes);

// Reads a text file as lines joined with CR LF; nothing when it cannot be
// read.
bool ReadTextFileLines(const std::string& path, std::string& out);

}  // namespace vx
