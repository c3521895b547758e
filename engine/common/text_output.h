#pragma once
// Text written onto the screen by the terminal itself, as if received
// (the XMODEM block count, the offline echo).
#include <string_view>

namespace vx {

class TextOutput {
public:
    virtual ~TextOutput() = default;
    virtual void PutText(std::string_view s) = 0;
};

}  // namespace vx
