/*
 * Turns text into a signed integer: an optional sign comes first, then at most one base prefix,
 * then digits up to the end. out is written only on success.
 */
#include "common/integer_text.h"

#include <limits>

namespace vx {

bool ParseIntegerText(std::string_view s, int64_t& out, IntegerSyntax syntax) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && (s[0] == '$' || (syntax.bareX && (s[0] == 'x' || s[0] == 'X')))) {
        base = 16;
        s.remove_prefix(1);
    } else if (!s.empty() && syntax.binary && s[0] == '%') {
        base = 2;
        s.remove_prefix(1);
    } else if (!s.empty() && syntax.octal && s[0] == '&') {
        base = 8;
        s.remove_prefix(1);
    }
    // Refuses empty text and a sign or prefix alone, such as "-" or "0x".
    if (s.empty()) return false;
    int64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Letters are decoded whatever the base, so this is what refuses "1a" in decimal.
        if (digit >= base) return false;
        value = value * base + digit;
        // Checked after each digit, so value cannot overflow 64 bits. The limit is on the
        // magnitude: -4294967295 passes.
        if (value > std::numeric_limits<uint32_t>::max()) return false;
    }
    out = negative ? -value : value;
    return true;
}

}  // namespace vx
