#include "serial/port_name_order.h"

#include <cctype>

namespace vx {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The run of digits starting at pos, without leading zeros (one zero kept).
std::string_view NumberAt(std::string_view s, size_t& pos) {
    const size_t start = pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos;
    std::string_view n = s.substr(start, pos - start);
    while (n.size() > 1 && n.front() == '0') n.remove_prefix(1);
    return n;
}

}  // namespace

bool LessPortName(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = NumberAt(a, i), y = NumberAt(b, j);
            // Numbers of any length compare by value: fewer digits is smaller.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            continue;
        }
        const int x = std::tolower(static_cast<unsigned char>(a[i])),
                  y = std::tolower(static_cast<unsigned char>(b[j]));
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace vx
