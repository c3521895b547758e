#pragma once
// The text of the select/copy view: the 24 screen rows, control characters
// shown as spaces, trailing blanks (and anything at or below space) cut.
#include <string>

namespace vx {

class TextLayer;

// Rows joined by '\n', none after the last. Bytes are kept as they are.
std::string CopyViewText(const TextLayer& text);

}  // namespace vx
