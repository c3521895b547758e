#pragma once
// The history's menu commands and texts: the select/copy view over history
// and screen, "save history…" and "clear history".
#include <string>
#include <string_view>

namespace vx {

class Terminal;

// The select/copy view with the history: its rows, oldest first, then the
// screen's, each as CopyViewContent shows a screen row, joined by '\n'.
std::string CopyViewWithHistory(const Terminal& term);

// The saved file: history and screen, one line per row without its
// trailing blanks, each ended by CR LF.
std::string HistoryFileText(const Terminal& term);

// "save history…": asks for a file and writes HistoryFileText to it; a
// failure is shown as a message naming the file.
void SaveHistoryCommand(Terminal& term);

// The status line's marker while the view is back: "−120 lines", in UTF-8
// for its minus sign (U+2212).
std::string ScrollBackMarker(int lines);

}  // namespace vx
