/*
 * Turns the screen grid into plain text; a blank row still keeps its line.
 */
#include "copy_view.h"

#include "terminal/text_layer.h"

namespace vx {

std::string CopyViewText(const TextLayer& text) {
    std::string out;
    for (int row = 1; row <= TextLayer::kRows; ++row) {
        std::string line(text.GridRow(row));
        // The cast keeps bytes from 128 up from comparing as negative.
        for (char& c : line)
            if (static_cast<uint8_t>(c) < 32) c = ' ';
        while (!line.empty() && static_cast<uint8_t>(line.back()) <= 32) line.pop_back();
        if (row > 1) out.push_back('\n');
        out += line;
    }
    return out;
}

}  // namespace vx
