#pragma once
// Integers as the user writes them in the palette and configuration files:
// an optional sign, then decimal digits, or hexadecimal after "0x" or "$"
// (and, where a file allows them, after "x", binary after "%", octal after
// "&"). Values beyond 32 bits are refused rather than wrapped.
#include <cstdint>
#include <string_view>

namespace vx {

struct IntegerSyntax {
    bool bareX = false;   // "x1F"
    bool binary = false;  // "%101"
    bool octal = false;   // "&17"
};

bool ParseIntegerText(std::string_view s, int64_t& out, IntegerSyntax syntax = {});

}  // namespace vx
