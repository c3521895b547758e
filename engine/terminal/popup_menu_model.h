#pragma once
// What the context menu offers in the terminal's present state, and the text
// of the select/copy view. The window applies these to its menu and memo.
#include <string>

namespace vx {

class Terminal;
class TextLayer;

// Everything not named here is always shown and enabled.
struct PopupMenuState {
    bool connectVisible = true;        // MenuItem1A "CONNECT": offline only
    bool disconnectVisible = false;    // MenuItem1B "DISCONNECT": online only
    bool logToFileVisible = true;      // MenuItem2A "LOG to file": logging off
    bool stopLoggingVisible = false;   // MenuItem2B "STOP logging": logging on
    bool pasteVisible = true;          // MenuItem4A "paste": no paste running
    bool cancelPasteVisible = false;   // MenuItem4B "CANCEL paste": a paste running
    bool pasteSourcesEnabled = false;  // MenuItem4A1/4A2 "from clipboard", "from text file": online only
    bool diagnosticsChoicesEnabled = false;  // MenuItem10B/10C: never

    // The marked radio items: font colour 1..8 ("swap B/W" is 8; 0 marks
    // none), dimmable text 0..2, diagnostics always "off" (1).
    int fontColourChecked = 7;
    int brightModeChecked = 0;
    int diagnosticsChecked = 1;

    bool operator==(const PopupMenuState&) const = default;
};

// Decided afresh each time the menu opens.
PopupMenuState PopupMenuRules(const Terminal& term);

// The select/copy view: the 24 rows of CellGrid with characters below 32
// shown as spaces and anything at or below a space cut from the end, joined
// by '\n' with none after the last row. Bytes stay as the screen holds them
// (the window maps them to glyphs).
std::string CopyViewContent(const TextLayer& text);

}  // namespace vx
