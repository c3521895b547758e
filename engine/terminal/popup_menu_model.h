#pragma once
// What the context menu offers in the terminal's present state, and the text
// of the select/copy view. The window applies these to its menu and memo.
#include <string>

namespace vx {

class Terminal;
class TextLayer;

// Everything not named here is always shown and enabled.
struct PopupMenuState {
    bool connectVisible = true;              // "CONNECT": offline only
    bool disconnectVisible = false;          // "DISCONNECT": online only
    bool logToFileVisible = true;            // "LOG to file": logging off
    bool stopLoggingVisible = false;         // "STOP logging": logging on
    bool pasteVisible = true;                // "paste": no paste running
    bool cancelPasteVisible = false;         // "CANCEL paste": a paste running
    bool pasteSourcesEnabled = false;        // "from clipboard", "from text file": online only
    bool diagnosticsChoicesEnabled = false;  // the two diagnostics outputs: never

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
