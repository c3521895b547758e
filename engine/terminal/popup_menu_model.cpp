/*
 * Works out what the context menu shows from the terminal's present state, and the text of its
 * screen for copying. PopupMenuOutline puts the transfer captions into the fixed outline,
 * PopupMenuRules turns link, log, paste and transfer state into shown, enabled and marked items,
 * and CopyViewContent reads the text grid row by row.
 */
#include "terminal/popup_menu_model.h"

#include "graphics/palette_file.h"
#include "terminal/terminal.h"
#include "transfer/transfer_announcements.h"

namespace vx {

std::string PopupMenuOutline() {
    std::string items;
    for (const TransferAnnouncement& row : TransferRows()) {
        if (row.menu.empty()) continue;
        if (!items.empty()) items += " | ";
        items += row.menu;
    }
    constexpr std::string_view kPlace = "{transfers}";
    std::string outline(kPopupMenuOutline);
    // The outline must contain the placeholder, as replace throws when find returns npos.
    outline.replace(outline.find(kPlace), kPlace.size(), items);
    return outline;
}

PopupMenuState PopupMenuRules(const Terminal& term) {
    const bool offline = term.link.LinkState.load(std::memory_order_acquire) == kOffline;
    const bool logging = term.log.LogActive();
    const bool pasting = term.Pasting();
    PopupMenuState m;
    // DISCONNECT stops a connect in progress.
    const bool connecting = !term.link.ConnectingTo.empty();
    // While a connect is in progress the link may still be offline, and then only DISCONNECT
    // shows.
    m.connectVisible = offline && !connecting;
    m.disconnectVisible = !offline || connecting;
    m.logToFileVisible = !logging;
    m.stopLoggingVisible = logging;
    m.pasteVisible = !pasting;
    m.cancelPasteVisible = pasting;
    m.pasteSourcesEnabled = !offline;
    m.transfersEnabled = !offline && !term.pump.Transfers.Open();
    m.diagnosticsChoicesEnabled = false;

    const int fg = term.text.DefaultFg;
    // The swap wins over any colour, and a colour outside the menu's range marks nothing.
    m.fontColourChecked = term.SwapBW ? kFontColourSwapBW : (fg >= kFontColourFirst && fg <= kFontColourWhite ? fg : 0);
    const int mode = term.text.BrightMode;
    m.brightModeChecked = mode >= kDimmableEnabled && mode <= kBrightTwo ? mode : kDimmableEnabled;
    m.diagnosticsChecked = 1;
    return m;
}

std::string CopyViewContent(const TextLayer& text) {
    std::string out;
    out.reserve(TextLayer::kRows * (TextLayer::kCols + 1));
    for (int row = 1; row <= TextLayer::kRows; ++row) {
        std::string line(text.GridRow(row));
        // The comparisons are unsigned because a signed char would make glyph bytes from 0x80 up
        // negative, and they would be blanked.
        for (char& c : line)
            if (static_cast<uint8_t>(c) < 32) c = ' ';
        while (!line.empty() && static_cast<uint8_t>(line.back()) <= 32) line.pop_back();
        if (row > 1) out.push_back('\n');
        out += line;
    }
    return out;
}

}  // namespace vx
