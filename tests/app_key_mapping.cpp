/*
 * Checks the way from a Qt key event to the bytes a terminal sends, in two stages. A table of
 * single presses goes through VirtualKeyOf and KeyCharacter, which are judged without a terminal.
 * KeyDeliveryTest then sends whole press and release sequences through DeliverKeyEvent into a
 * KeyTranslator and reads back what was sent. KeyEvent builds the events for both stages. The
 * fixture puts the terminal online before a key is delivered, and reading the sent bytes empties
 * them, so one test can check several keys in turn.
 */
#include "key_mapping.h"

#include <QKeyEvent>

#include "support/app_support.h"
#include "caps_lock.h"
#include "input/key_translator.h"
#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

constexpr auto kNoMods = Qt::NoModifier;
constexpr auto kShiftMod = Qt::ShiftModifier;
constexpr auto kCtrlMod = Qt::ControlModifier;
constexpr auto kAltMod = Qt::AltModifier;
constexpr auto kKeypad = Qt::KeypadModifier;

// A key event as the X11 platform delivers it: XKB keycode in the scan code.
QKeyEvent KeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode, const QString& text,
                   bool autoRepeat = false) {
    // The two zeros are the native virtual key and native modifiers, so the mapping has the scan
    // code, the Qt key, the modifiers and the text to work from.
    return QKeyEvent(type, key, mods, scanCode, 0, 0, text, autoRepeat);
}

// One key press with the two results expected of it, which are independent: F1 has a virtual key
// and no character, é has a character and no virtual key.
struct MapCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scanCode;
    QString text;
    // 0 stands for a press that maps to no virtual key, as with the input method rows.
    int vk;
    // Empty means no character at all, which differs from a character with the value 0. Ctrl+0 is
    // empty here although its delivery sends a NUL, so that byte does not come from KeyCharacter.
    std::optional<uint8_t> ch;
};

TEST(KeyMapping, VirtualKeysAndCharacters) {
    const std::optional<uint8_t> none;
    // Rows with the same Qt key and different keycodes show which one decides. Keycode 10 gives
    // '1' whether the layout types "!", "&" or "1", and keycode 38 gives 'A' for a Cyrillic
    // letter. With keycode 0 the Qt key must do, so Key_Exclam still gives '1'.
    const MapCase cases[] = {
        {"a", Qt::Key_A, kNoMods, 38, "a", 'A', 'a'},
        {"Shift+a", Qt::Key_A, kShiftMod, 38, "A", 'A', 'A'},
        {"Ctrl+A", Qt::Key_A, kCtrlMod, 38, "\x01", 'A', 1},
        {"Ctrl+Z", Qt::Key_Z, kCtrlMod, 52, "\x1a", 'Z', 26},
        {"Ctrl+Shift+C", Qt::Key_C, kCtrlMod | kShiftMod, 54, "\x03", 'C', 3},
        {"Alt+A types nothing", Qt::Key_A, kAltMod, 38, "a", 'A', none},
        {"Enter", Qt::Key_Return, kNoMods, 36, "\r", vk::kReturn, 13},
        {"keypad Enter", Qt::Key_Enter, kKeypad, 104, "\r", vk::kReturn, 13},
        {"Backspace", Qt::Key_Backspace, kNoMods, 22, "\b", vk::kBack, 8},
        {"Ctrl+Backspace is DEL", Qt::Key_Backspace, kCtrlMod, 22, "", vk::kBack, 127},
        {"Escape", Qt::Key_Escape, kNoMods, 9, "\x1b", vk::kEscape, 27},
        {"Tab", Qt::Key_Tab, kNoMods, 23, "\t", vk::kTab, 9},
        {"Shift+Tab", Qt::Key_Backtab, kShiftMod, 23, "", vk::kTab, 9},
        {"Space", Qt::Key_Space, kNoMods, 65, " ", vk::kSpace, ' '},
        {"Ctrl+Space", Qt::Key_Space, kCtrlMod, 65, QString(QChar(0)), vk::kSpace, ' '},
        {"main 0", Qt::Key_0, kNoMods, 19, "0", '0', '0'},
        {"keypad 0", Qt::Key_0, kKeypad, 90, "0", vk::kNumpad0, '0'},
        {"keypad 7", Qt::Key_7, kKeypad, 79, "7", vk::kNumpad0 + 7, '7'},
        {"Ctrl+main 0", Qt::Key_0, kCtrlMod, 19, "0", '0', none},
        {"Ctrl+keypad 0", Qt::Key_0, kCtrlMod | kKeypad, 90, "0", vk::kNumpad0, none},
        {"Shift+1 is the 1 key", Qt::Key_Exclam, kShiftMod, 10, "!", '1', '!'},
        {"AZERTY digit row unshifted", Qt::Key_Ampersand, kNoMods, 10, "&", '1', '&'},
        {"AZERTY digit row shifted", Qt::Key_1, kShiftMod, 10, "1", '1', '1'},
        {"Shift+1 without a keycode", Qt::Key_Exclam, kShiftMod, 0, "!", '1', '!'},
        {"QWERTZ z", Qt::Key_Z, kNoMods, 29, "z", 'Z', 'z'},
        {"Cyrillic letter goes by position", 0x0424 /* Ф */, kCtrlMod, 38, "", 'A', 1},
        {"AltGr+q on X11 types @", Qt::Key_At, Qt::GroupSwitchModifier, 24, "@", 'Q', '@'},
        {"Shift+semicolon", Qt::Key_Colon, kShiftMod, 47, ":", vk::kOemSemicolon, ':'},
        {"keypad End (Num Lock off)", Qt::Key_End, kKeypad, 87, "", vk::kEnd, none},
        {"keypad Delete", Qt::Key_Delete, kKeypad, 91, "", vk::kDelete, none},
        {"keypad 5 (Num Lock off)", Qt::Key_Clear, kKeypad, 84, "", vk::kClear, none},
        {"keypad *", Qt::Key_Asterisk, kKeypad, 63, "*", vk::kMultiply, '*'},
        {"keypad +", Qt::Key_Plus, kKeypad, 86, "+", vk::kAdd, '+'},
        {"keypad -", Qt::Key_Minus, kKeypad, 82, "-", vk::kSubtract, '-'},
        {"keypad .", Qt::Key_Period, kKeypad, 91, ".", vk::kDecimal, '.'},
        {"keypad /", Qt::Key_Slash, kKeypad, 106, "/", vk::kDivide, '/'},
        {"F1", Qt::Key_F1, kNoMods, 67, "", vk::kF1, none},
        {"Shift+F10", Qt::Key_F10, kShiftMod, 76, "", vk::kF10, none},
        {"F12", Qt::Key_F12, kNoMods, 96, "", vk::kF12, none},
        {"Up", Qt::Key_Up, kNoMods, 111, "", vk::kUp, none},
        {"Page Down", Qt::Key_PageDown, kNoMods, 117, "", vk::kNext, none},
        {"Delete types no DEL itself", Qt::Key_Delete, kNoMods, 119, "\x7f", vk::kDelete, none},
        {"Scroll Lock", Qt::Key_ScrollLock, kNoMods, 78, "", vk::kScroll, none},
        {"Caps Lock", Qt::Key_CapsLock, kNoMods, 66, "", vk::kCapital, none},
        {"Shift alone", Qt::Key_Shift, kNoMods, 50, "", vk::kShift, none},
        {"Alt+comma", Qt::Key_Comma, kAltMod, 59, ",", vk::kOemComma, none},
        {"Alt+full stop", Qt::Key_Period, kAltMod, 60, ".", vk::kOemPeriod, none},
        {"Ctrl+[", Qt::Key_BracketLeft, kCtrlMod, 34, "\x1b", vk::kOemOpenBracket, 27},
        {"Ctrl+]", Qt::Key_BracketRight, kCtrlMod, 35, "\x1d", vk::kOemCloseBracket, 29},
        {"Ctrl+comma types nothing", Qt::Key_Comma, kCtrlMod, 59, ",", vk::kOemComma, none},
        {"e acute shows as CP437 0x82", Qt::Key_Eacute, kNoMods, 0, QString::fromUtf8("\u00e9"), 0, 0x82},
        {"a character the screen cannot show", 0, kNoMods, 0, QString::fromUtf8("\u20ac"), 0, none},
        {"two characters from an input method", 0, kNoMods, 0, "ab", 0, none},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A press suffices here, as both functions look at a single event and no translator state
        // is involved.
        const QKeyEvent e = KeyEvent(QEvent::KeyPress, c.key, c.mods, c.scanCode, c.text);
        EXPECT_EQ(VirtualKeyOf(e), c.vk);
        EXPECT_EQ(KeyCharacter(e), c.ch);
    }
}

// The group switch modifier (AltGr) must count as neither Alt nor Ctrl, and Meta and the keypad
// flag drop out as well.
TEST(KeyMapping, ModifiersAreShiftAltCtrlOnly) {
    EXPECT_EQ(ModifiersOf(Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier), (Modifiers{.shift = true}));
    EXPECT_EQ(ModifiersOf(Qt::AltModifier | Qt::ControlModifier), (Modifiers{.alt = true, .ctrl = true}));
    EXPECT_EQ(ModifiersOf(Qt::GroupSwitchModifier), Modifiers{});
}

// Stands in for the window's hot key actions and counts the paste requests, so no clipboard is
// needed.
class RecordingKeyActions : public HotKeyActions {
public:
    void PasteFromClipboard() override { ++pastes; }
    int pastes = 0;
};

class KeyDeliveryTest : public TerminalTest {
protected:
    // Online from the start, so that the bytes a key produces reach what Sent() reads.
    KeyDeliveryTest() { GoOnline(); }
    void Deliver(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode, const QString& text,
                 bool autoRepeat = false) {
        DeliverKeyEvent(KeyEvent(type, key, mods, scanCode, text, autoRepeat), keys);
    }
    // X11 autorepeat: a synthetic release and press per repeat, then the real release.
    void Hold(int key, Qt::KeyboardModifiers mods, quint32 scanCode, const QString& text, int repeats) {
        // With repeats = 2 this makes three presses and three releases, of which the last release
        // alone lacks the autorepeat flag. With repeats = 0 it is a plain key stroke.
        Deliver(QEvent::KeyPress, key, mods, scanCode, text);
        for (int i = 0; i < repeats; ++i) {
            Deliver(QEvent::KeyRelease, key, mods, scanCode, text, true);
            Deliver(QEvent::KeyPress, key, mods, scanCode, text, true);
        }
        Deliver(QEvent::KeyRelease, key, mods, scanCode, text);
    }

    // Declared before keys, which is constructed with a reference to it.
    RecordingKeyActions actions;
    KeyTranslator keys{term, actions};
};

// A key held for n repeats is pressed n + 1 times: Up with 2 repeats sends three sequences, x with
// 3 sends four characters.
TEST_F(KeyDeliveryTest, HeldKeysRepeatDownAndCharacterButReleaseOnce) {
    Hold(Qt::Key_Up, kNoMods, 111, "", 2);
    EXPECT_EQ(Sent(), "\x1b[A\x1b[A\x1b[A");
    Hold(Qt::Key_X, kNoMods, 53, "x", 3);
    EXPECT_EQ(Sent(), "xxxx");
    Hold(Qt::Key_F1, kNoMods, 67, "", 4);
    // Five releases arrive, four of them flagged as autorepeat; the flagged ones must not trigger
    // the key.
    EXPECT_EQ(Sent(), "\x1b[11~") << "a function key acts once, on release";
    Hold(Qt::Key_P, kAltMod, 33, "p", 3);
    // Four presses and four releases of Alt+P ask for one paste.
    EXPECT_EQ(actions.pastes, 1);
    EXPECT_EQ(Sent(), "") << "Alt+P types no p";
}

// A press can yield both a key action and a character. When the translator has acted on the key,
// the character must be dropped, or Tab would be sent twice and Ctrl+Enter would add a CR to its
// LF.
TEST_F(KeyDeliveryTest, ConsumedKeysSendNoCharacter) {
    Hold(Qt::Key_Tab, kNoMods, 23, "\t", 0);
    EXPECT_EQ(Sent(), "\t");
    Hold(Qt::Key_Return, kCtrlMod, 36, "\r", 0);
    EXPECT_EQ(Sent(), "\n");
    Hold(Qt::Key_Return, kNoMods, 36, "\r", 0);
    EXPECT_EQ(Sent(), "\r");
    Hold(Qt::Key_0, kCtrlMod, 19, "0", 0);
    // Built by length, because the literal "\0" would convert to an empty string and match a key
    // that sent nothing.
    EXPECT_EQ(Sent(), std::string(1, '\0'));
    Hold(Qt::Key_0, kCtrlMod | kKeypad, 90, "0", 0);
    EXPECT_EQ(Sent(), "") << "the keypad 0 sends no NUL";
    Hold(Qt::Key_Delete, kNoMods, 119, "\x7f", 0);
    // The table above expects no character from Delete, so this one DEL comes from the key itself.
    EXPECT_EQ(Sent(), "\x7f");
}

TEST(CapsLock, UnknownWithoutAnX11Display) {
    // The tests run on the offscreen platform, which has no keyboard to ask.
    App();
    // The platform name is known once the application object exists, hence the App() call first.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "an X11 display answers";
    // No value means the state is unknown, which a caller can tell apart from Caps Lock being off.
    EXPECT_EQ(CapsLockOn(), std::nullopt);
}

}  // namespace
}  // namespace vx::test
