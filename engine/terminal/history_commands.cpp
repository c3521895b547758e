#include "terminal/history_commands.h"

#include <fstream>

#include "terminal/terminal.h"
#include "common/platform_files.h"

namespace vx {

namespace {

// As the select/copy view shows a row: characters below a space as spaces,
// anything at or below a space cut from the end.
void AppendViewLine(std::string& out, std::string line) {
    for (char& c : line)
        if (static_cast<uint8_t>(c) < 32) c = ' ';
    while (!line.empty() && static_cast<uint8_t>(line.back()) <= 32) line.pop_back();
    out += line;
}

}  // namespace

std::string CopyViewWithHistory(const Terminal& term) {
    const History& h = term.history;
    std::string out;
    out.reserve(static_cast<size_t>(h.Size() + kRows) * 40);
    for (int i = 0; i < h.Size(); ++i) {
        AppendViewLine(out, h.RowText(i));
        out.push_back('\n');
    }
    for (int row = 1; row <= kRows; ++row) {
        if (row > 1) out.push_back('\n');
        AppendViewLine(out, std::string(term.text.GridRow(row)));
    }
    return out;
}

std::string HistoryFileText(const Terminal& term) {
    std::string out = term.history.Text("\r\n");
    for (int row = 1; row <= kRows; ++row) {
        AppendViewLine(out, std::string(term.text.GridRow(row)));
        out += "\r\n";
    }
    return out;
}

void SaveHistoryCommand(Terminal& term) {
    const auto path =
        term.host.ChooseSaveFile({"Save history as", "text files (*.txt)|*.txt|all files|*.*", "txt", true});
    if (!path) return;
    const std::string text = HistoryFileText(term);
    std::ofstream out(PathFromUtf8(*path), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) term.host.ShowMessage("\r      cannot write the history to " + *path + "      \r");
}

std::string ScrollBackMarker(int lines) { return "\u2212" + std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

}  // namespace vx
