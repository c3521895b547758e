#pragma once
// The eight labels of the status line, worked out from the terminal's state.
// The window keeps the last view it showed, asks for the next one every
// working tick and writes only the labels that differ.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "graphics/colour.h"
#include "serial/link_state.h"

namespace vx {

class Terminal;

inline constexpr Rgb kStatusGrey = MakeRgb(128, 128, 128);
inline constexpr Rgb kStatusAqua = MakeRgb(0, 255, 255);
inline constexpr Rgb kStatusYellow = MakeRgb(255, 255, 0);
inline constexpr Rgb kStatusRed = MakeRgb(255, 0, 0);
inline constexpr Rgb kStatusLime = MakeRgb(0, 255, 0);

struct StatusLabel {
    // UTF-8; all ASCII but the history marker's minus sign.
    std::string caption;
    // Background colour; empty means the label's default (none).
    std::optional<Rgb> colour;
    bool visible = true;

    bool operator==(const StatusLabel&) const = default;
};

// The status line's fields, left to right.
enum class StatusField {
    CharKey = 1,  // last character, cursor row and column, last key
    RxAge,        // time since the last received byte
    TxAge,        // time since the last sent byte
    RxFill,       // receive buffer fill
    OnlineLamp,
    LogLamp,
    PasteSize,   // what is left of a paste
    ModemLines,  // dtr rts cts dsr
};

struct StatusLineView {
    static constexpr int kLabels = 8;
    static constexpr std::array<StatusField, kLabels> kFields = {
        StatusField::CharKey,    StatusField::RxAge,   StatusField::TxAge,     StatusField::RxFill,
        StatusField::OnlineLamp, StatusField::LogLamp, StatusField::PasteSize, StatusField::ModemLines};
    std::array<StatusLabel, kLabels> labels;
    // The terminal's own short note, or else what the link went through
    // (waiting for a port, reconnected): on a line of its own below the
    // fields, so that it hides none of them.
    StatusLabel note{{}, std::nullopt, false};
    std::string noteDetail;

    static size_t IndexOf(StatusField f) { return static_cast<size_t>(f) - 1; }
    StatusLabel& Label(StatusField f) { return labels[IndexOf(f)]; }
    const StatusLabel& Label(StatusField f) const { return labels[IndexOf(f)]; }
    bool operator==(const StatusLineView&) const = default;
};

// Hints of the fields, left to right: what each one shows.
inline constexpr std::array<std::string_view, StatusLineView::kLabels> kStatusHints = {
    " last received character (hex), cursor row and column, last key typed (hex; \\n: CR LF sent) ",
    " time since last Rx ",
    " time since last Tx ",
    " Rx buffer usage ",
    " online: the port is open (flashes yellow while the display is held) ",
    " logging: received text goes to the log file ",
    " size of paste buffer ",
    " modem lines: DTR and RTS sent, CTS and DSR received; upper case on, lower case off "};

// Each field's name for screen readers, which read its caption as its text.
inline constexpr std::array<std::string_view, StatusLineView::kLabels> kStatusFieldNames = {
    "last character, row, column and key",
    "time since Rx",
    "time since Tx",
    "Rx buffer usage",
    "online lamp",
    "logging lamp",
    "paste size",
    "modem lines"};
inline constexpr std::string_view kStatusNoteName = "status note";

// How long the note stays once the link is back.
inline constexpr Millis kLinkNoteOnlineMs = 4000;

// What the labels show before the first tick: the design captions, with the
// lamp colours that start-up sets.
StatusLineView DesignStatusLine();

// The tick's inputs that are not terminal state.
struct StatusInputs {
    Millis now = 0;
    bool linkStalled = false;
    int fillPercent = 0;  // RxBuffer fill, 0..99, as the pump computed it
    // The pump re-evaluated the cursor blink this tick; only then does the
    // online lamp take a new colour, from the blink phase.
    bool blinkEvaluated = false;
    int blinkPhase = 0;
    // Ctrl+2's lamp test shows the lamps and ages offline too.
    bool lampTest = false;
    // The port's modem lines; empty when they could not be read. Only
    // looked at while online.
    std::optional<ModemLines> modemLines = std::nullopt;
};

// The modem lines for the status line: read from the open port while
// online, empty otherwise or when the port cannot tell. Only reads.
std::optional<ModemLines> ReadStatusModemLines(const Terminal& term);
// Once a connection, a port that cannot read its lines says so in a note,
// when no other note stands where it would go. The tick that shows a
// status line runs it first.
void TellMissingModemLines(Terminal& term);

// The next view from the shown one. Labels 4 and 7 take a new colour only
// when their caption changes, the online lamp only when the blink was
// evaluated; everything else follows the state every tick.
StatusLineView ComputeStatusLine(const Terminal& term, const StatusInputs& in, const StatusLineView& shown);

// The single captions, exposed for the tests and the window's hints.
std::string CharKeyCaption(uint8_t lastChar, int row, int col, uint8_t lastKey);
std::string ElapsedCaption(Millis ms);
std::string FillCaption(int percent);
Rgb FillColour(int percent);
std::string PasteCaption(bool pasting, int64_t remaining);
std::string ModemLinesCaption(bool online, const std::optional<ModemLines>& lines);

}  // namespace vx
