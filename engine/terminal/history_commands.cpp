#include "terminal/history_commands.h"

#include "common/plain_file.h"
#include "terminal/cp437.h"
#include "terminal/terminal.h"
#include "common/platform_files.h"

namespace vx {

namespace {

// A row as the select/copy view and the saved file show it: control bytes
// as spaces, the 8-bit glyphs as the characters they draw, in UTF-8, and
// the trailing blanks cut.
void AppendRowText(std::string& out, std::string_view glyphs) {
    size_t end = glyphs.size();
    while (end > 0 && static_cast<uint8_t>(glyphs[end - 1]) <= 32) --end;
    for (size_t i = 0; i < end; ++i) {
        const auto g = static_cast<uint8_t>(glyphs[i]);
        AppendUtf8(out, ShownCodePoint(g));
    }
}

// History rows, oldest first, then the screen's, each ended by eol.
std::string AllRowsText(const Terminal& term, std::string_view eol) {
    const History& h = term.history;
    std::string out;
    out.reserve(static_cast<size_t>(h.Size() + kRows) * 40);
    for (int i = 0; i < h.Size(); ++i) {
        AppendRowText(out, h.RowGlyphs(i));
        out += eol;
    }
    for (int row = 1; row <= kRows; ++row) {
        AppendRowText(out, term.surface.RowGlyphs(row - 1));
        out += eol;
    }
    return out;
}

}  // namespace

std::string CopyViewWithHistory(const Terminal& term) {
    std::string out = AllRowsText(term, "\n");
    out.pop_back();
    return out;
}

std::string HistoryFileText(const Terminal& term) {
    std::string out = AllRowsText(term, "\n");
    // The blank rows below the last line are not part of what was seen.
    while (!out.empty() && out.back() == '\n') out.pop_back();
    std::string file;
    file.reserve(out.size() + out.size() / 40);
    for (char c : out) {
        if (c == '\n') {
            file += kTextLineEnd;
        } else {
            file.push_back(c);
        }
    }
    if (!file.empty()) file += kTextLineEnd;
    return file;
}

void SaveHistoryCommand(Terminal& term) {
    const auto path =
        term.host.ChooseSaveFile({"Save history as", "text files (*.txt)|*.txt|all files|*.*", "txt", true});
    if (!path) return;
    const std::string text = HistoryFileText(term);
    if (!WriteWholeFile(*path, text))
        term.host.ShowMessage("\r      cannot write the history to " + *path + "      \r");
}

std::string ScrollBackMarker(int lines) { return "\u2212" + std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

}  // namespace vx
