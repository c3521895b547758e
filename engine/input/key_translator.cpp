/*
 * Turns key events into bytes for the line or commands for the session, in three stages. KeyDown
 * handles keys without a character and reports whether KeyPress may follow; the key-up stage
 * handles function keys and the Alt and Ctrl hot keys. Strings from the down and up stages meet in
 * KeyOutput, while KeyPress has its own path for one character. Both paths then choose by link
 * state: online they send, offline they keep the input for a connecting port or echo it. An open
 * select view ends each stage early, and a running paste stops the output.
 */
#include "input/key_translator.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/control_bytes.h"
#include "input/hot_key_texts.h"
#include "terminal/terminal.h"

namespace vx {

namespace {
// LastKey's mark for "CR LF was sent".
constexpr uint8_t kCrLfKey = 255;
// Longer text is cut, not split: a 300-byte control string typed at Alt+7 sends its first 255
// bytes and loses the other 45.
constexpr size_t kMaxSend = 255;

// One row per key. A row with empty bytes still counts as a hit in KeyDown, which is how F10 and
// Scroll Lock are consumed without sending anything.
struct DownKey {
    int vk;
    std::string_view bytes;  // empty: consumed, nothing sent
    // When absent, the last key already recorded stays as it was.
    std::optional<uint8_t> lastKey;
};

// Keys without a character, looked up while Alt is not held.
constexpr DownKey kDownKeys[] = {
    {vk::kTab, "\t", 9},        {vk::kPrior, "\x1b[5~", {}},  {vk::kNext, "\x1b[6~", {}}, {vk::kEnd, "\x1b[4~", {}},
    {vk::kHome, "\x1b[1~", {}}, {vk::kLeft, "\x1b[D", {}},    {vk::kUp, "\x1b[A", {}},    {vk::kRight, "\x1b[C", {}},
    {vk::kDown, "\x1b[B", {}},  {vk::kInsert, "\x1b[2~", {}}, {vk::kDelete, "\x7f", 127}, {vk::kF10, "", {}},
    {vk::kScroll, "", {}},
};

// "F1".."F12" for their key codes, and back (0: no function key).
std::string FunctionKeyName(int vk) { return "F" + std::to_string(vk - vk::kF1 + 1); }
// Compares with built names, so the match is exact: "F11" gives 122, while "f11", "F01" and "F13"
// give 0.
int FunctionKeyCode(std::string_view name) {
    for (int k = 1; k <= 12; ++k)
        if (name == "F" + std::to_string(k)) return vk::kF1 + k - 1;
    return 0;
}

// The table's index is the key code minus kF1, so the rows must stay in key order.
struct FunctionKey {
    std::string_view plain;
    std::string_view shifted;  // empty: nothing
};

// F1..F12 on release, neither Alt nor Ctrl held.
constexpr std::array<FunctionKey, 12> kFunctionKeys = {{
    {"\x1b[11~", ""},
    {"\x1b[12~", ""},
    {"\x1b[13~", "\x1b[25~"},
    {"\x1b[14~", "\x1b[26~"},
    {"\x1b[15~", "\x1b[28~"},
    {"\x1b[17~", "\x1b[29~"},
    {"\x1b[18~", "\x1b[31~"},
    {"\x1b[19~", "\x1b[32~"},
    {"\x1b[20~", "\x1b[33~"},
    {"\x1b[21~", "\x1b[34~"},
    {"\x1b[23~", ""},
    {"\x1b[24~", ""},
}};

// Letter and digit key codes equal the ASCII capitals and digits, whatever Shift does to the
// character.
bool IsLetter(int vk) { return vk >= vk::kA && vk <= vk::kZ; }
bool IsMainDigit(int vk) { return vk >= vk::k0 && vk <= vk::k9; }
}  // namespace

// The match is exact and case-sensitive: "CRLF" gives nothing, and the caller decides what that
// means.
std::optional<EnterSends> ParseEnterSends(std::string_view word) {
    if (word == "cr") return EnterSends::Cr;
    if (word == "crlf") return EnterSends::CrLf;
    if (word == "lf") return EnterSends::Lf;
    return std::nullopt;
}

// Gives back the words ParseEnterSends accepts, so a written setting reads back unchanged. Cr
// leaves the switch and shares the final return.
std::string_view EnterSendsWord(EnterSends e) {
    switch (e) {
        case EnterSends::CrLf: return "crlf";
        case EnterSends::Lf: return "lf";
        case EnterSends::Cr: break;
    }
    return "cr";
}

// While this holds, KeyPress and KeyOutput drop online input instead of queueing it, and TypeAhead
// does not keep it.
bool KeyTranslator::TransferRequested() const { return term_.pump.Transfers.HoldsKeys(); }

// Later cases overwrite s, so their order decides which bytes win. The result is about the key,
// not about sending: during a paste Insert is still consumed although KeyOutput drops its bytes.
bool KeyTranslator::KeyDown(int vk, Modifiers mods) {
    term_.pump.KeyTyped(term_.clock.Now());
    if (actions_.SelectViewShown()) return false;
    if (mods.shift && !mods.alt && !mods.ctrl && HistoryKey(vk)) return true;

    std::string_view s;
    bool tableHit = false;
    // Shift and Ctrl are not looked at here, so Ctrl+Left sends the same bytes as Left. Shift+Home
    // and its like never get this far, as HistoryKey has taken them.
    if (!mods.alt) {
        for (const DownKey& k : kDownKeys) {
            if (k.vk != vk) continue;
            s = k.bytes;
            tableHit = true;
            if (k.lastKey) term_.text.SetLastKey(*k.lastKey);
        }
    }
    // Plain Enter sends CR through the character stage unless the setting
    // asks for more.
    if (vk == vk::kReturn && !mods.ctrl && !mods.alt && Enter != EnterSends::Cr) {
        const bool crLf = Enter == EnterSends::CrLf;
        s = crLf ? "\r\n" : "\n";
        term_.text.SetLastKey(crLf ? kCrLfKey : 10);
    }
    if (vk == vk::kReturn && mods.ctrl) {
        s = "\n";
        term_.text.SetLastKey(10);
    }
    // Comes after the Ctrl case, so with both held Alt wins and CR LF is sent.
    if (vk == vk::kReturn && mods.alt) {
        s = "\r\n";
        term_.text.SetLastKey(kCrLfKey);
    }
    // The explicit length is needed: a view built from the bare literal would end at the NUL, be
    // empty and send nothing.
    if (vk == vk::k0 && (mods.ctrl || mods.alt)) {
        s = std::string_view("\0", 1);
        term_.text.SetLastKey(0);
    }

    // Plain Enter with the Cr setting has left s empty and hit no row, so it is not consumed and
    // its CR comes through KeyPress.
    bool consumed = !s.empty() || tableHit;
    // Alt with Space, a digit or a letter types nothing; its command comes on release.
    if (mods.alt && (vk == vk::kSpace || IsMainDigit(vk) || IsLetter(vk))) consumed = true;
    // Ctrl+Space connects or disconnects on release; it types no space.
    if (vk == vk::kSpace && mods.CtrlAlone()) consumed = true;
    // The Menu key opens the menu on release, whatever is held.
    if (vk == vk::kApps) consumed = true;
    KeyOutput(s, true);
    return consumed;
}

void KeyTranslator::KeyPress(uint8_t ch) {
    if (actions_.SelectViewShown()) return;
    term_.text.SetLastKey(ch);
    // Handled before the paste check, so Ctrl+C cancels a transfer and is counted even while a
    // paste keeps the character itself from going out.
    if (ch == kCtrlC) {
        term_.pump.Transfers.Cancel();
        ++CtrlCTyped;
    }
    if (term_.Pasting()) return;
    term_.history.ViewLive();

    // Read once, so both offline tests and the online one judge the same state. In a state that is
    // neither, the character is dropped.
    const int32_t state = term_.link.LinkState.load(std::memory_order_acquire);
    if (state == kOffline && TypeAhead(std::string_view(reinterpret_cast<const char*>(&ch), 1))) return;
    if (state == kOffline) {
        // Codes 0 to 6 and 14 to 31 are shown as two decimal digits: 27 gives '0' + 2 and '0' + 7,
        // so "<27>". Codes 7 to 13, which include bell, tab and the line ends, go to the screen as
        // they are.
        if (ch <= 6 || (ch >= 14 && ch <= 31)) {
            const char shown[] = {'<', static_cast<char>('0' + ch / 10), static_cast<char>('0' + ch % 10), '>'};
            Echo(std::string_view(shown, sizeof shown));
        } else {
            term_.text.PutChar(ch);
        }
        const Millis now = term_.clock.Now();
        term_.link.RxStamp.store(now, std::memory_order_release);
        term_.link.TxStamp.store(now, std::memory_order_release);
    } else if (state == kOnline && !TransferRequested()) {
        term_.rings.SendText(std::span<const uint8_t>(&ch, 1));
    }
}

void KeyTranslator::KeyUp(int vk, Modifiers mods) { KeyUpFor(vk, mods, nullptr); }

void KeyTranslator::KeyUpFor(int vk, Modifiers mods, const TransferAnnouncement* row) {
    term_.pump.KeyTyped(term_.clock.Now());
    // The view closes on the release of Enter or Escape; other keys do nothing while it is open.
    if (actions_.SelectViewShown()) {
        if (vk == vk::kReturn || vk == vk::kEscape) actions_.CloseSelectView();
        return;
    }

    std::string s;
    if (vk == vk::kScroll) term_.pump.SetHold(!term_.pump.Held());
    if (vk == vk::kApps) actions_.OpenPopupMenuAtPointer();
    // The upper bound is exclusive: 112 + 12 is 124, so F12 (123) is the last key with a table row
    // and the index stays within 0 to 11.
    if (!mods.alt && !mods.ctrl && vk >= vk::kF1 && vk < vk::kF1 + static_cast<int>(kFunctionKeys.size())) {
        const FunctionKey& f = kFunctionKeys[vk - vk::kF1];
        s = mods.shift ? f.shifted : f.plain;
        // A row passed by TransferCommand is kept, since looking it up by key could pick another
        // row that shares the key. With Shift no transfer is asked for.
        if (!row && !mods.shift) row = TransferRowForKey(FunctionKeyName(vk));
        if (row && !mods.shift) term_.pump.AskForTransfer(*row, s, kTransferWindowMs);
    }
    if (mods.AltAlone()) s = AltHotKey(vk);
    if (mods.CtrlAlone()) CtrlHotKey(vk);
    KeyOutput(s, false);
}

void KeyTranslator::TransferCommand(const TransferAnnouncement& row) {
    // A row with a function key goes through the same code as an unmodified release of that key,
    // its bytes included. Without one, the steps of KeyUpFor that still apply are repeated here:
    // noting the time and respecting the select view.
    const int vk = FunctionKeyCode(row.key);
    if (vk != 0) {
        KeyUpFor(vk, Modifiers{}, &row);
    } else {
        term_.pump.KeyTyped(term_.clock.Now());
        if (!actions_.SelectViewShown()) term_.pump.AskForTransfer(row, {}, kTransferWindowMs);
    }
    term_.pump.PlainTransferIfUnannounced();
}

std::string KeyTranslator::AltHotKey(int vk) {
    ReceivePump& pump = term_.pump;
    const auto modemLine = [this](bool dtr, bool on) { SwitchModemLine(dtr, on); };
    // The character literals work because these key codes are ASCII. Keypad digits have codes 96
    // to 105 and so match none of the digit cases.
    switch (vk) {
        case vk::kUp:
        case '6':
            if (!pump.Held()) pump.RequestScrollUp();
            break;
        case '1': modemLine(true, true); break;
        case '2': modemLine(true, false); break;
        case '3': modemLine(false, true); break;
        case '4': modemLine(false, false); break;
        case '7': {
            // A dialog that returns nothing yields an empty string, which KeyOutput ignores.
            // Typing /27[A gives the three bytes ESC, [ and A.
            const std::optional<std::string> typed =
                actions_.AskControlString(kControlStringCaption, kControlStringPrompt);
            return typed ? ParseControlString(*typed, term_.errors) : std::string();
        }
        case '8': pump.SetHold(!pump.Held()); break;
        case 'A': actions_.DiscardReceived(); break;
        case 'B': pump.StartBreak(); break;
        case 'C':
            // Clears the graphics before hiding the layer, so old contents are not left in it.
            term_.graphics.ClearGraphicsRect(0, 0, term_.ScreenWidth(), term_.ScreenHeight());
            term_.graphics.HideGraphicsLayer();
            break;
        case 'D': term_.text.ClearRect(1, 1, kCols, kRows); break;
        case 'L': actions_.ToggleReceiveLog(); break;
        case 'M': actions_.OpenPopupMenuAtPointer(); break;
        case 'P': actions_.PasteFromClipboard(); break;
        case 'R': term_.ResetTerminal(false); break;
        case 'U': term_.text.ToggleCursorEnabled(); break;
        case 'Z': actions_.CancelPaste(); break;
        case vk::kOemComma: StepBellVolume(-kBellVolumeStep); break;
        case vk::kOemPeriod: StepBellVolume(+kBellVolumeStep); break;
        default: break;
    }
    return {};
}

// The modem lines are switched only on an open port; the note says what
// became of the switch.
void KeyTranslator::SwitchModemLine(bool dtr, bool on) {
    const std::string line = dtr ? "DTR" : "RTS";
    if (!term_.Online() || !term_.port) {
        actions_.Note(line + " not set: offline");
        return;
    }
    if (dtr ? term_.port->SetDtr(on) : term_.port->SetRts(on)) {
        actions_.Note(line + (on ? " on" : " off"));
        return;
    }
    term_.link.ModemLinesUntold = false;
    actions_.Note(line + " not set: no modem lines", kNoModemLinesDetail);
}

void KeyTranslator::CtrlHotKey(int vk) {
    switch (vk) {
        case vk::kSpace:
            // Acts on release; KeyDown has already consumed the press, so no space reaches the
            // line.
            if (term_.Online()) {
                actions_.Disconnect();
            } else {
                actions_.Connect();
            }
            break;
        case '1':
            DoubleBuffered = !DoubleBuffered;
            actions_.SetDoubleBuffered(DoubleBuffered);
            term_.host.ShowMessage(DoubleBufferingMessage(DoubleBuffered));
            break;
        case '2': term_.host.ShowMessage(LampTestMessage(actions_.ToggleLampTest())); break;
        case '8': ShowInfoBox(); break;
        default: break;
    }
}

void KeyTranslator::StepBellVolume(int32_t delta) {
    // The gauge shows the volume the session returns, already limited to its range, not the
    // requested step.
    actions_.ShowBellVolumePanel(BellGaugeText(actions_.StepBellVolume(delta)));
    // Sets the count instead of adding to it, so quick repeated steps do not pile up rings. It
    // comes before the callback, which may wake whoever reads the count.
    term_.text.BellCount.store(1, std::memory_order_relaxed);
    if (term_.text.BellRaised) term_.text.BellRaised();
}

void KeyTranslator::ShowInfoBox() {
    const LinkStatus& link = term_.link;
    InfoBoxFacts f;
    f.fontName = actions_.ScreenFontName();
    f.cellWidth = term_.CellWidth();
    f.cellHeight = term_.CellHeight();
    // Open here means any state but offline, not only online.
    f.portOpen = link.LinkState.load(std::memory_order_acquire) != kOffline;
    f.now = term_.clock.Now();
    f.connectStamp = link.ConnectStamp;
    f.rxStamp = link.RxStamp.load(std::memory_order_acquire);
    f.txStamp = link.TxStamp.load(std::memory_order_acquire);
    f.pasteStart = term_.paste.PasteStart;
    f.pasteLastSend = term_.paste.PasteLastSend;
    term_.host.ShowMessage(InfoBoxText(f));
}

bool KeyTranslator::HistoryKey(int vk) {
    History& h = term_.history;
    switch (vk) {
        // A positive count moves back towards older lines, one full screen at a time.
        case vk::kPrior: h.ScrollView(kRows); return true;
        case vk::kNext: h.ScrollView(-kRows); return true;
        case vk::kHome: h.ViewOldest(); return true;
        case vk::kEnd: h.ViewLive(); return true;
        default: return false;
    }
}

// The early return on empty text is also what makes the calls to front() below valid.
void KeyTranslator::KeyOutput(std::string_view s, bool markNul) {
    if (s.empty() || term_.Pasting()) return;
    // What is typed goes with the live screen.
    term_.history.ViewLive();
    const int32_t state = term_.link.LinkState.load(std::memory_order_acquire);
    if (state == kOffline && TypeAhead(s.substr(0, kMaxSend))) return;
    if (state == kOffline) {
        // An escape sequence is framed so that it stands out: Up is echoed as esc" followed by its
        // bytes and a closing quote.
        if (static_cast<uint8_t>(s.front()) == kEsc) {
            Echo(" esc\"");
            Echo(s);
            Echo("\" ");
        } else if (markNul && s.front() == '\0') {
            Echo("<00>");
        } else {
            Echo(s);
        }
    } else if (state == kOnline && !TransferRequested()) {
        term_.rings.SendText(s.substr(0, kMaxSend));
    }
}

void KeyTranslator::Echo(std::string_view s) { term_.text.PutText(s); }

// While a port connects in the background, what is typed is kept for the
// board, as a port that opens at once would have taken it; past the
// limit it is refused with a note, never echoed as if it had gone.
bool KeyTranslator::TypeAhead(std::string_view s) {
    LinkStatus& link = term_.link;
    // What an open port would not get now (a transfer asked for) is not kept either.
    if (link.ConnectingTo.empty() || TransferRequested()) return false;
    // Takes s whole or not at all, so an escape sequence is never kept in part. Text that fills
    // the limit exactly still fits.
    if (link.TypeAhead.size() + s.size() > LinkStatus::kMaxTypeAhead) {
        actions_.Note("not sent: still connecting to " + link.ConnectingTo);
        return true;
    }
    link.TypeAhead.append(s);
    return true;
}

}  // namespace vx
