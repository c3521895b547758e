#pragma once
// What the context menu offers in the terminal's present state, and the text
// of the select/copy view. The window applies these to its menu and memo.
#include <string>
#include <string_view>

namespace vx {

// The popup menu as the window builds it, in order: each item's caption, a
// submenu's items after it in brackets, "-" a separator; the version item at
// the end is left out. "{transfers}" stands for the transfer table's menu
// items (transfer/transfer_announcements.h), which PopupMenuOutline() puts
// in. The window's test holds the built menu to that, and the install check
// holds the manual page and the README to both.
inline constexpr std::string_view kPopupMenuOutline =
    "CONNECT | DISCONNECT | LOG to file | STOP logging | select/copy text | "
    "paste [from clipboard | from text file] | CANCEL paste | - | screen font | "
    "font colour [Red | Green | Yellow | Blue | Magenta | Cyan | WHITE | swap B/W] | "
    "dimmable text [enabled | bright #1 | bright #2] | palette editor | auto reconnect | "
    "LF also returns the carriage | history lines [none | 1000 | 10000 | 100000] | save history… | "
    "clear history | {transfers} | XMODEM receive with CRC | byte monitor | log options [time stamps | raw bytes] | "
    "Enter sends [CR | CR LF | LF] | find\u2026 | zoom [1× | 2× | 3× | fit the window] | - | "
    "clear/reset [graphics layer | text layer | ring buffer | RESET terminal] | "
    "diagnostics [off | Rx Data -> console | VT and GFX codes] | exit";

// kPopupMenuOutline with the transfer items in their place.
std::string PopupMenuOutline();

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
    bool transfersEnabled = false;           // the transfer items: online, no transfer open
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
