/*
 * Turns palette text into the sixteen live colours and applies menu choices to them, both treating
 * the B/W swap as a self-inverse step laid over the unswapped values.
 */
#include "graphics/palette_file.h"

#include <sstream>

#include "common/integer_text.h"
#include "common/plain_file.h"

namespace vx {

bool ParsePaletteNumber(std::string_view s, int64_t& out) {
    return ParseIntegerText(s, out, IntegerSyntax{.bareX = true, .binary = true, .octal = true});
}

bool LoadPaletteFile(const std::string& path, Palette& palette, bool swapBW) {
    // Sixteen short lines are read from the first 64 KiB; a FIFO or a
    // device is a bad palette file, never waited on nor read to its end.
    constexpr size_t kMaxPaletteBytes = 64 * 1024;
    std::string content;
    const PlainFileRead r = ReadPlainFile(path, kMaxPaletteBytes, content);
    bool ok = r == PlainFileRead::Ok || r == PlainFileRead::TooLarge;
    std::istringstream in(content);
    Palette::Table table{};
    auto readLine = [&](std::string& line) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    for (int k = 0; ok && k < Palette::kSize; ++k) {
        std::string line;
        ok = readLine(line);
        // One empty line before an entry is skipped, so entries may be double-spaced.
        if (ok && line.empty()) ok = readLine(line);
        int64_t v = 0;
        // Text after the first space is ignored: "255 red" parses as "255". Without a space, find
        // gives npos and substr keeps the whole line.
        ok = ok && ParsePaletteNumber(std::string_view(line).substr(0, line.find(' ')), v);
        table[static_cast<size_t>(k)] = static_cast<ColourNumber>(v);
    }
    if (!ok) {
        palette.SetAll(Palette::Defaults());
        return false;
    }
    palette.SetAll(table);
    if (swapBW) palette.InvertBlackWhite();
    return true;
}

int ApplyFontColourChoice(int choice, Palette& palette, bool& swapBW) {
    // Undoing an active swap first means choosing 8 twice leaves it on: entry 0 goes from 0xFFFFFF
    // to 0, then back to 0xFFFFFF.
    if (swapBW) {
        palette.InvertBlackWhite();
        swapBW = false;
    }
    if (choice == kFontColourSwapBW) {
        palette.InvertBlackWhite();
        swapBW = true;
    }
    return choice == kFontColourSwapBW ? kFontColourWhite : choice;
}

}  // namespace vx
