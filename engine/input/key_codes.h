#pragma once
// Keys are named by Windows virtual-key codes (decimal), whatever the
// platform: the device expects what a Windows keyboard sends, and the app
// maps its toolkit's key events onto these codes.
#include <cstdint>

namespace vx {

// The only modifiers the key and mouse handlers look at.
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    bool AltAlone() const { return alt && !ctrl && !shift; }
    bool CtrlAlone() const { return ctrl && !alt && !shift; }
    bool operator==(const Modifiers&) const = default;
};

namespace vk {
constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kClear = 12;
constexpr int kReturn = 13;
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kMenu = 18;  // Alt
constexpr int kPause = 19;
constexpr int kCapital = 20;  // Caps Lock
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kPrior = 33;  // Page Up
constexpr int kNext = 34;   // Page Down
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kSnapshot = 44;  // Print Screen
constexpr int kInsert = 45;
constexpr int kDelete = 46;
constexpr int k0 = 48;  // main keyboard digits 48..57
constexpr int k9 = 57;
constexpr int kA = 65;  // letters 65..90
constexpr int kZ = 90;
constexpr int kLWin = 91;
constexpr int kApps = 93;
constexpr int kNumpad0 = 96;  // keypad digits 96..105
constexpr int kNumpad9 = 105;
constexpr int kMultiply = 106;
constexpr int kAdd = 107;
constexpr int kSubtract = 109;
constexpr int kDecimal = 110;
constexpr int kDivide = 111;
constexpr int kF1 = 112;  // F1..F24 are 112..135
constexpr int kF10 = 121;
constexpr int kF11 = 122;
constexpr int kF12 = 123;
constexpr int kF24 = 135;
constexpr int kNumLock = 144;
constexpr int kScroll = 145;  // Scroll Lock
constexpr int kOemSemicolon = 186;
constexpr int kOemPlus = 187;
constexpr int kOemComma = 188;
constexpr int kOemMinus = 189;
constexpr int kOemPeriod = 190;
constexpr int kOemSlash = 191;
constexpr int kOemBacktick = 192;
constexpr int kOemOpenBracket = 219;
constexpr int kOemBackslash = 220;
constexpr int kOemCloseBracket = 221;
constexpr int kOemQuote = 222;
constexpr int kOem102 = 226;  // the extra key beside left Shift on ISO keyboards
}  // namespace vk

}  // namespace vx
