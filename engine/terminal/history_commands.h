#pragma once
// The history's menu commands and texts: the select/copy view over history
// and screen, "save history…" and "clear history".
#include <string>
#include <string_view>

namespace vx {

class Terminal;

// The select/copy view with the history: its rows, oldest first, then the
// screen's, joined by '\n', in UTF-8 (8-bit glyphs as the characters they
// draw, control bytes as spaces), trailing blanks cut.
std::string CopyViewWithHistory(const Terminal& term);

// The saved file: the same lines, each ended by the platform's text line
// end, without the blank lines below the last one.
std::string HistoryFileText(const Terminal& term);

// "save history…": asks for a file and writes HistoryFileText to it; a
// failure is shown as a message naming the file.
void SaveHistoryCommand(Terminal& term);

// The status line's marker while the view is back: "−120 lines", in UTF-8
// for its minus sign (U+2212).
std::string ScrollBackMarker(int lines);

}  // namespace vx
