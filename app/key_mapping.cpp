/*
 * Turns a Qt key event into a Windows virtual-key code and, where the key types something, one
 * byte, and passes both to the KeyTranslator. VirtualKeyOf asks its sources in a fixed order, from
 * the system's own code down to a guess from the US layout, and 0 from a source means it does not
 * know the key. KeyCharacter starts from that code for control characters and uses the event's
 * text for the rest. DeliverKeyEvent ties them together: KeyDown sees a press first, and the byte
 * goes to KeyPress only when KeyDown returns false.
 */
#include "key_mapping.h"

#include <array>

#include "input/key_translator.h"
#include "key_native.h"
#include "terminal/cp437.h"

namespace vx {

namespace {

// XKB keycodes (evdev code + 8), as X11 and Wayland report them in
// nativeScanCode(), of the keys whose virtual-key code goes by position.
struct PositionKey {
    quint32 scanCode;
    int vk;
};
// Each position carries the code of the US key there, so 24 is 'Q' even where the layout types
// another letter. The digits and letters are their own ASCII codes.
constexpr PositionKey kPositionKeys[] = {
    {10, '1'},
    {11, '2'},
    {12, '3'},
    {13, '4'},
    {14, '5'},
    {15, '6'},
    {16, '7'},
    {17, '8'},
    {18, '9'},
    {19, '0'},
    {20, vk::kOemMinus},
    {21, vk::kOemPlus},
    {24, 'Q'},
    {25, 'W'},
    {26, 'E'},
    {27, 'R'},
    {28, 'T'},
    {29, 'Y'},
    {30, 'U'},
    {31, 'I'},
    {32, 'O'},
    {33, 'P'},
    {34, vk::kOemOpenBracket},
    {35, vk::kOemCloseBracket},
    {38, 'A'},
    {39, 'S'},
    {40, 'D'},
    {41, 'F'},
    {42, 'G'},
    {43, 'H'},
    {44, 'J'},
    {45, 'K'},
    {46, 'L'},
    {47, vk::kOemSemicolon},
    {48, vk::kOemQuote},
    {49, vk::kOemBacktick},
    {51, vk::kOemBackslash},
    {52, 'Z'},
    {53, 'X'},
    {54, 'C'},
    {55, 'V'},
    {56, 'B'},
    {57, 'N'},
    {58, 'M'},
    {59, vk::kOemComma},
    {60, vk::kOemPeriod},
    {61, vk::kOemSlash},
    {94, vk::kOem102},
};

int ByPosition(quint32 scanCode) {
    for (const PositionKey& k : kPositionKeys)
        if (k.scanCode == scanCode) return k.vk;
    // No entry has code 0, so 0 can stand for an unlisted position.
    return 0;
}

bool IsMainDigit(int vk) { return vk >= vk::k0 && vk <= vk::k9; }

// Keys whose code does not depend on the layout.
int FixedKey(int key) {
    switch (key) {
        case Qt::Key_Backspace: return vk::kBack;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab; it is the same physical key.
        case Qt::Key_Backtab: return vk::kTab;
        case Qt::Key_Clear: return vk::kClear;
        case Qt::Key_Return:
        case Qt::Key_Enter: return vk::kReturn;
        case Qt::Key_Shift: return vk::kShift;
        case Qt::Key_Control: return vk::kControl;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return vk::kMenu;
        case Qt::Key_Pause: return vk::kPause;
        case Qt::Key_CapsLock: return vk::kCapital;
        case Qt::Key_Escape: return vk::kEscape;
        case Qt::Key_Space: return vk::kSpace;
        case Qt::Key_PageUp: return vk::kPrior;
        case Qt::Key_PageDown: return vk::kNext;
        case Qt::Key_End: return vk::kEnd;
        case Qt::Key_Home: return vk::kHome;
        case Qt::Key_Left: return vk::kLeft;
        case Qt::Key_Up: return vk::kUp;
        case Qt::Key_Right: return vk::kRight;
        case Qt::Key_Down: return vk::kDown;
        case Qt::Key_Print:
        case Qt::Key_SysReq: return vk::kSnapshot;
        case Qt::Key_Insert: return vk::kInsert;
        case Qt::Key_Delete: return vk::kDelete;
        case Qt::Key_Meta: return vk::kLWin;
        case Qt::Key_Menu: return vk::kApps;
        case Qt::Key_NumLock: return vk::kNumLock;
        case Qt::Key_ScrollLock: return vk::kScroll;
        default: break;
    }
    // Relies on both sets of function keys being consecutive: F5 gives kF1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::kF1 + (key - Qt::Key_F1);
    return 0;
}

int KeypadKey(int key) {
    // Qt uses the same key code for both sets of digits, so only the caller's keypad test
    // separates them: Key_5 here gives kNumpad0 + 5.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::kNumpad0 + (key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Asterisk: return vk::kMultiply;
        case Qt::Key_Plus: return vk::kAdd;
        case Qt::Key_Minus: return vk::kSubtract;
        case Qt::Key_Period:
        // Some layouts have a comma on the keypad's decimal key.
        case Qt::Key_Comma: return vk::kDecimal;
        case Qt::Key_Slash: return vk::kDivide;
        default: return FixedKey(key);  // Enter, and the cursor keys with Num Lock off
    }
}

// Letters, digits and unshifted symbols, from what the layout says the key is.
int LayoutKey(int key) {
    // Qt's letter codes do not change with Shift, so c and C both arrive as Key_C and give 'A' +
    // 2, which is 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Semicolon: return vk::kOemSemicolon;
        case Qt::Key_Equal: return vk::kOemPlus;
        case Qt::Key_Comma: return vk::kOemComma;
        case Qt::Key_Minus: return vk::kOemMinus;
        case Qt::Key_Period: return vk::kOemPeriod;
        case Qt::Key_Slash: return vk::kOemSlash;
        case Qt::Key_QuoteLeft: return vk::kOemBacktick;
        case Qt::Key_BracketLeft: return vk::kOemOpenBracket;
        case Qt::Key_Backslash: return vk::kOemBackslash;
        case Qt::Key_BracketRight: return vk::kOemCloseBracket;
        case Qt::Key_Apostrophe: return vk::kOemQuote;
        default: return 0;
    }
}

// The shifted symbols of the US layout stand for their key when the event
// carries no keycode to tell the position.
int UsShiftedKey(int key) {
    switch (key) {
        case Qt::Key_Exclam: return '1';
        case Qt::Key_At: return '2';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        // The main row's asterisk; the keypad's has already become kMultiply in KeypadKey.
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
        case Qt::Key_Colon: return vk::kOemSemicolon;
        case Qt::Key_Plus: return vk::kOemPlus;
        case Qt::Key_Less: return vk::kOemComma;
        case Qt::Key_Underscore: return vk::kOemMinus;
        case Qt::Key_Greater: return vk::kOemPeriod;
        case Qt::Key_Question: return vk::kOemSlash;
        case Qt::Key_AsciiTilde: return vk::kOemBacktick;
        case Qt::Key_BraceLeft: return vk::kOemOpenBracket;
        case Qt::Key_Bar: return vk::kOemBackslash;
        case Qt::Key_BraceRight: return vk::kOemCloseBracket;
        case Qt::Key_QuoteDbl: return vk::kOemQuote;
        default: return 0;
    }
}

// What Ctrl with a key other than a letter types on a Windows keyboard.
std::optional<uint8_t> CtrlSymbol(int vk, bool shift) {
    switch (vk) {
        case vk::kSpace: return ' ';
        case vk::kOemOpenBracket: return 27;
        case vk::kOemBackslash: return 28;
        case vk::kOemCloseBracket: return 29;
        // Byte 0 is a real character here (Ctrl+@), so the result must be tested as an optional
        // and not by its value.
        case '2': return shift ? std::optional<uint8_t>(0) : std::nullopt;
        case '6': return shift ? std::optional<uint8_t>(30) : std::nullopt;
        case vk::kOemMinus: return shift ? std::optional<uint8_t>(31) : std::nullopt;
        default: return std::nullopt;
    }
}

// The screen shows bytes as code page 437; a typed character outside
// ASCII becomes the byte that shows it, if there is one.
std::optional<uint8_t> Cp437ByteFor(char32_t c) {
    // Filled on the first call and kept; index i stands for byte 128 + i.
    static const std::array<char32_t, 128> upper = [] {
        std::array<char32_t, 128> a{};
        for (int b = 128; b < 256; ++b) a[b - 128] = GlyphCodePoint(static_cast<uint8_t>(b));
        return a;
    }();
    // The first match wins if two bytes show the same character. For example, é is at index 2 in
    // code page 437, which gives byte 130.
    for (size_t i = 0; i < upper.size(); ++i)
        if (upper[i] == c) return static_cast<uint8_t>(128 + i);
    return std::nullopt;
}

std::optional<uint8_t> TextCharacter(const QString& text) {
    // Counted in code points, so a surrogate pair is one character. Empty text and sequences of
    // several characters give nothing.
    const QList<uint> ucs = text.toUcs4();
    if (ucs.size() != 1) return std::nullopt;
    const char32_t c = ucs.front();
    if (c >= 32 && c < 127) return static_cast<uint8_t>(c);
    // Codes 127 to 159 are controls and fall through to nothing; from 160 on the character needs a
    // code page 437 byte.
    if (c >= 160) return Cp437ByteFor(c);
    return std::nullopt;  // controls come from the key, not the text
}

}  // namespace

Modifiers ModifiersOf(Qt::KeyboardModifiers mods) {
    return Modifiers{.shift = mods.testFlag(Qt::ShiftModifier),
                     .alt = mods.testFlag(Qt::AltModifier),
                     .ctrl = mods.testFlag(Qt::ControlModifier)};
}

int VirtualKeyOf(const QKeyEvent& e) {
    // A code from the system already takes the layout into account, so it overrules all the
    // guesses below.
    if (const int native = NativeVirtualKey(e)) return native;
    const int key = e.key();
    // Must come before the digit and symbol lookups, which would take a keypad 5 for the main
    // row's. The keypad's answer is final, even when it is 0.
    if (e.modifiers().testFlag(Qt::KeypadModifier)) return KeypadKey(key);
    if (const int fixed = FixedKey(key)) return fixed;
    // Where scan codes are not XKB the table would name the wrong keys, so the position counts as
    // unknown.
    const int byPosition = ScanCodesAreXkb() ? ByPosition(e.nativeScanCode()) : 0;
    // The digit row is '0'..'9' on every layout, shifted or not.
    if (IsMainDigit(byPosition)) return byPosition;
    // The layout goes before the position for letters: on a French layout scan code 24 types A and
    // must give 'A', not the table's 'Q'.
    if (const int layout = LayoutKey(key)) return layout;
    // A shifted symbol, or a layout whose letters are not Latin.
    if (byPosition) return byPosition;
    return UsShiftedKey(key);
}

std::optional<uint8_t> KeyCharacter(const QKeyEvent& e) {
    const Modifiers mods = ModifiersOf(e.modifiers());
    const int vk = VirtualKeyOf(e);
    // With Alt alone the key has no character; KeyDown still gets its code in DeliverKeyEvent.
    if (mods.alt && !mods.ctrl) return std::nullopt;
    // Ctrl+Alt is AltGr on Windows: whatever it types is text.
    if (mods.alt && mods.ctrl) return TextCharacter(e.text());
    // Decided by the key and not the text, so keypad Enter also gives 13 and Shift+Tab gives 9.
    // This has to precede the Ctrl branch, where these keys would yield nothing.
    switch (vk) {
        case vk::kReturn: return 13;
        case vk::kBack: return mods.ctrl ? 127 : 8;
        case vk::kEscape: return 27;
        case vk::kTab: return 9;
        default: break;
    }
    if (mods.ctrl) {
        // Ctrl+C gives 'C' - 'A' + 1, which is 3. The text is not used, so a Cyrillic layout gives
        // the same byte when the position is known.
        if (vk >= vk::kA && vk <= vk::kZ) return static_cast<uint8_t>(vk - vk::kA + 1);
        return CtrlSymbol(vk, mods.shift);
    }
    return TextCharacter(e.text());
}

void DeliverKeyEvent(const QKeyEvent& e, KeyTranslator& keys) {
    const int vk = VirtualKeyOf(e);
    const Modifiers mods = ModifiersOf(e.modifiers());
    if (e.type() == QEvent::KeyPress) {
        if (keys.KeyDown(vk, mods)) return;
        // Tests whether there is a byte, not whether it is non-zero, so the 0 of Ctrl+@ is
        // delivered.
        if (const std::optional<uint8_t> ch = KeyCharacter(e)) keys.KeyPress(*ch);
    } else if (e.type() == QEvent::KeyRelease && !e.isAutoRepeat()) {
        keys.KeyUp(vk, mods);
    }
}

}  // namespace vx
