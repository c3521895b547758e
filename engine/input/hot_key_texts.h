#pragma once
// The texts the hot keys show and the control-string parser.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace vx {

struct ErrorSlot;

// Posted when a "/" has no digit after it.

constexpr std::string_view kControlStringCaption = "Control String Input";
constexpr std::string_view kControlStringPrompt =
    "Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  translates to  /\r ";

// Bytes from the typed control string: "/d", "/dd", "/ddd" give byte
// value mod 256, "//" gives "/", everything else is itself. A "/" without
// a digit posts kErrorMissingDigit and yields nothing at all.
std::string ParseControlString(std::string_view text, ErrorSlot& errors);

// "1 day, 01h 01m 01s", "2h 00m 05s", "3m 07s", "1 second", "42 seconds", "999 ms".
std::string FormatDuration(uint64_t ms);

std::string DoubleBufferingMessage(bool on);
std::string LampTestMessage(bool on);

// "BELL volume:\r" and a 20-cell gauge of "|" and "-".
std::string BellGaugeText(int32_t volume);

// What the info box of Ctrl+8 needs to know.
struct InfoBoxFacts {
    std::string fontName;
    int cellWidth = 0;
    int cellHeight = 0;
    bool portOpen = false;
    Millis now = 0;
    Millis connectStamp = 0;
    Millis rxStamp = 0;
    Millis txStamp = 0;
    Millis pasteStart = 0;
    Millis pasteLastSend = 0;
};
std::string InfoBoxText(const InfoBoxFacts& facts);

}  // namespace vx
