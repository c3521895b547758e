/*
 * Works out the text, colour and visibility of the status line's labels from the terminal's state.
 * The caption helpers turn plain values into short texts, and ComputeStatusLine puts them together
 * with the atomics the I/O thread writes, the pump, the paste and the notes. It starts from a copy
 * of the view last shown, so a label it leaves alone keeps what it had; DesignStatusLine supplies
 * the first such view. TellMissingModemLines is the one function here that changes the terminal,
 * so it has to run before the view is computed for its note to show in the same tick.
 */
#include "terminal/status_line.h"

#include <algorithm>
#include <cstdio>

#include "terminal/history_commands.h"
#include "terminal/terminal.h"

namespace vx {

namespace {

constexpr Millis kMinute = 60000;
constexpr Millis kHour = 3600000;
constexpr Millis kEscQuietMs = 500;
constexpr int64_t kPasteShownMax = 999999;

// Yellow for the direction the I/O thread is stuck in, lime for the other;
// the default colour while the link is not stalled.
std::optional<Rgb> StallColour(bool stalled, bool busyThisWay) {
    if (!stalled) return std::nullopt;
    return busyThisWay ? kStatusYellow : kStatusLime;
}

}  // namespace

// Character 41 at row 1, column 5 with key 0D gives "41 row=01 col=05 key=0D". The key's two
// digits come last, which is what lets the ending be tested for FF below.
std::string CharKeyCaption(uint8_t lastChar, int row, int col, uint8_t lastKey) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2X row=%.2d col=%.2d key=%.2X", lastChar, row, col, lastKey);
    std::string s = buf;
    // Key FF stands for a CR LF pair sent by the key stages.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "FF") == 0) s.replace(s.size() - 2, 2, "\\n");
    return s;
}

// The result is five characters wide in each range, and digits are cut off, not rounded.
std::string ElapsedCaption(Millis t) {
    // A stamp the I/O thread wrote after this tick read the clock gives a
    // negative time; it is simply "just now".
    t = std::max<Millis>(t, 0);
    char buf[32];
    if (t < kMinute) {
        // Padding to five digits puts the seconds in the first two places: 12345 ms prints "12345"
        // and becomes "12.3s", 5 ms becomes "00.0s".
        std::snprintf(buf, sizeof buf, "%.5d", static_cast<int>(t));
        return std::string{buf[0], buf[1], '.', buf[2], 's'};
    }
    if (t < kHour) {
        // Minutes take two digits and the leftover milliseconds five, so 754321 ms prints
        // "1234321" and becomes "12:34".
        std::snprintf(buf, sizeof buf, "%.2d%.5d", static_cast<int>(t / kMinute), static_cast<int>(t % kMinute));
        return std::string{buf[0], buf[1], ':', buf[2], buf[3]};
    }
    return " >1h ";
}

std::string FillCaption(int percent) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d%%", percent);
    return buf;
}

// Each limit belongs to the band above it: 9 is grey, 10 aqua, 40 yellow and 70 red.
Rgb FillColour(int percent) {
    if (percent < 10) return kStatusGrey;
    if (percent < 40) return kStatusAqua;
    if (percent < 70) return kStatusYellow;
    return kStatusRed;
}

std::string PasteCaption(bool pasting, int64_t remaining) {
    if (!pasting) return "000000";
    char buf[16];
    // The clamp comes before the narrowing to int, so a huge count shows as 999999 and a negative
    // one as 000000.
    std::snprintf(buf, sizeof buf, "[%.6d]", static_cast<int>(std::clamp<int64_t>(remaining, 0, kPasteShownMax)));
    return buf;
}

// The three kinds of text are equally long, so the label keeps its length when a line switches.
// Being offline is tested first, and lines is not looked at then.
std::string ModemLinesCaption(bool online, const std::optional<ModemLines>& lines) {
    if (!online) return "## lamp test ##";
    if (!lines) return "--- --- --- ---";
    std::string s;
    s += lines->dtr ? "DTR " : "dtr ";
    s += lines->rts ? "RTS " : "rts ";
    s += lines->cts ? "CTS " : "cts ";
    s += lines->dsr ? "DSR" : "dsr";
    return s;
}

// "NN%" and the bracketed zeros match no caption of an idle first tick, so that tick sees a change
// and sets both colours. The logging lamp's colour is set only here and carried on from view to
// view.
StatusLineView DesignStatusLine() {
    StatusLineView v;
    v.Label(StatusField::CharKey).caption = "00 row=01 col=01 key=00";
    v.Label(StatusField::RxAge).caption = "00000";
    v.Label(StatusField::TxAge).caption = "00000";
    v.Label(StatusField::RxFill).caption = "NN%";
    v.Label(StatusField::OnlineLamp) = {"online", kStatusLime, true};
    v.Label(StatusField::LogLamp) = {"logging", kStatusYellow, true};
    v.Label(StatusField::PasteSize) = {"[000000]", kStatusAqua, true};
    v.Label(StatusField::ModemLines).caption = "dtr rts cts dsr";
    return v;
}

std::optional<ModemLines> ReadStatusModemLines(const Terminal& term) {
    if (!term.Online() || !term.port) return std::nullopt;
    ModemLines lines;
    if (term.port->ReadModemLines(lines)) return lines;
    return std::nullopt;
}

void TellMissingModemLines(Terminal& term) {
    ModemLines lines;
    // The flag is tested first, so once the note is posted the port is no longer queried from
    // here. A successful read leaves the flag set, and a later failure can still be told.
    if (!term.link.ModemLinesUntold || !term.Online() || !term.port || term.port->ReadModemLines(lines)) return;
    const Millis now = term.clock.Now();
    const LinkStatus& link = term.link;
    const bool linkNoteShown = !link.LinkNote.empty() && now - link.LinkNoteStamp < kLinkNoteOnlineMs;
    // While another note stands, the flag stays set and the next call tries again, so the message
    // is delayed and not lost.
    if (!term.note.Shown(now) && !linkNoteShown) {
        term.link.ModemLinesUntold = false;
        term.note.Post(std::string(kNoModemLinesNote), std::string(kNoModemLinesDetail), now);
    }
}

StatusLineView ComputeStatusLine(const Terminal& term, const StatusInputs& in, const StatusLineView& shown) {
    const LinkStatus& link = term.link;
    const ReceivePump& pump = term.pump;
    // Loaded once, so that all labels of this view agree on the link's state even if the I/O
    // thread changes it meanwhile.
    const int32_t linkState = link.LinkState.load(std::memory_order_acquire);
    const bool online = linkState == kOnline;
    const bool lampTest = in.lampTest;
    StatusLineView v = shown;

    StatusLabel& charKey = v.Label(StatusField::CharKey);
    if (term.history.ViewScrolledBack()) {
        // The view is not where the cursor is: how far back it is instead.
        charKey.caption = ScrollBackMarker(term.history.ViewBack());
        charKey.colour = kStatusYellow;
    } else {
        charKey.caption =
            CharKeyCaption(term.text.LastChar, term.text.CursorRow, term.text.CursorCol, term.text.LastKey);
        charKey.colour = std::nullopt;
    }
    charKey.visible = true;

    const Millis cycle = link.CycleStamp.load(std::memory_order_acquire);
    // During a stall both ages count from the same cycle stamp, and the colours tell which
    // direction is busy.
    const Millis rxFrom = in.linkStalled ? cycle : link.RxStamp.load(std::memory_order_acquire);
    const Millis txFrom = in.linkStalled ? cycle : link.TxStamp.load(std::memory_order_acquire);
    // While connecting they count from the connect's start.
    const bool timesShown = linkState != kOffline || !link.ConnectingTo.empty() || in.linkStalled || lampTest;
    v.Label(StatusField::RxAge) = {ElapsedCaption(in.now - rxFrom), StallColour(in.linkStalled, link.RxBusy.load()),
                                   timesShown};
    v.Label(StatusField::TxAge) = {ElapsedCaption(in.now - txFrom), StallColour(in.linkStalled, link.TxBusy.load()),
                                   timesShown};

    const bool linkShown = linkState != kOffline || lampTest;
    StatusLabel& fill = v.Label(StatusField::RxFill);
    const std::string fillText = FillCaption(in.fillPercent);
    // Comparing captions keeps the colour steady between changes: going from 39 to 40 percent
    // turns aqua into yellow, while an unchanged 40 leaves the label alone.
    if (fillText != fill.caption) {
        fill.caption = fillText;
        fill.colour = FillColour(in.fillPercent);
    }
    fill.visible = linkShown;

    StatusLabel& lamp = v.Label(StatusField::OnlineLamp);
    // While the display is held, even blink phases give yellow and odd ones lime. Without a blink
    // evaluation the copied colour stays.
    if (in.blinkEvaluated) lamp.colour = pump.Held() && in.blinkPhase % 2 == 0 ? kStatusYellow : kStatusLime;
    lamp.visible = linkShown;

    v.Label(StatusField::LogLamp).visible = term.log.LogActive() || lampTest;

    StatusLabel& paste = v.Label(StatusField::PasteSize);
    const bool pasting = term.Pasting();
    // Both values are widened before the subtraction. With size 10 and position 1 the result is
    // 10, and it is 1 at position 10.
    const std::string pasteText =
        PasteCaption(pasting, int64_t{term.paste.PasteSize} - int64_t{term.paste.PastePos} + 1);
    if (pasteText != paste.caption) {
        paste.caption = pasteText;
        // Lime once the last escape sequence is more than 500 ms old, otherwise aqua. The age is
        // looked at only when the caption changes.
        paste.colour = in.now - term.escapes.At() > kEscQuietMs ? kStatusLime : kStatusAqua;
    }
    paste.visible = pasting || lampTest;

    v.Label(StatusField::ModemLines).caption = ModemLinesCaption(online, in.modemLines);
    v.Label(StatusField::ModemLines).visible = linkShown;

    // The terminal's own note stands over the link note while it lasts.
    const bool ownNote = term.note.Shown(in.now) && !lampTest;
    // Offline, a link note stays as long as it has text; online, it goes 4000 ms after its stamp.
    // TellMissingModemLines uses the same online rule, so keep the two alike.
    const bool linkNote =
        !link.LinkNote.empty() && !lampTest && (!online || in.now - link.LinkNoteStamp < kLinkNoteOnlineMs);
    if (ownNote) {
        v.note = {term.note.Text(), kStatusAqua, true};
        v.noteDetail = term.note.Detail();
    } else {
        // Text and detail are filled in even when the note is hidden; only the visible flag
        // decides whether it shows.
        v.note = {link.LinkNote, online ? kStatusLime : kStatusYellow, linkNote};
        v.noteDetail = link.LinkNoteDetail;
    }
    return v;
}

}  // namespace vx
