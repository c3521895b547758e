#include "graphics/palette_file.h"

#include <fstream>
#include <limits>

#include "terminal/text_layer.h"

namespace vx {

bool ParsePaletteNumber(std::string_view s, int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && (s[0] == 'x' || s[0] == 'X' || s[0] == '$')) {
        base = 16;
        s.remove_prefix(1);
    } else if (!s.empty() && s[0] == '%') {
        base = 2;
        s.remove_prefix(1);
    } else if (!s.empty() && s[0] == '&') {
        base = 8;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    int64_t value = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        if (d >= base) return false;
        value = value * base + d;
        if (value > std::numeric_limits<uint32_t>::max()) return false;
    }
    out = negative ? -value : value;
    return true;
}

bool LoadPaletteFile(const std::string& path, Palette& palette, bool swapBW) {
    std::ifstream in(path, std::ios::binary);
    Palette::Table table{};
    bool ok = static_cast<bool>(in);
    auto readLine = [&](std::string& line) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    for (int k = 0; ok && k < Palette::kSize; ++k) {
        std::string line;
        ok = readLine(line);
        if (ok && line.empty()) ok = readLine(line);
        int64_t v = 0;
        ok = ok && ParsePaletteNumber(std::string_view(line).substr(0, line.find(' ')), v);
        table[static_cast<size_t>(k)] = static_cast<ColourNumber>(v) & 0xFFFFFF;
    }
    if (!ok) {
        palette.SetAll(Palette::Defaults());
        return false;
    }
    palette.SetAll(table);
    if (swapBW) palette.InvertBlackWhite();
    return true;
}

void ApplyFontColourChoice(int choice, Palette& palette, bool& swapBW, TextLayer& text) {
    if (swapBW) {
        palette.InvertBlackWhite();
        swapBW = false;
    }
    const int fg = choice == 8 ? 7 : choice;
    text.DefaultFg = fg;
    text.FgIndex = fg;
    if (choice == 8) {
        palette.InvertBlackWhite();
        swapBW = true;
    }
}

}  // namespace vx
