/*
 * Checks the whole path of a key through the three stages, key down, character and key up, each of
 * which may send, echo, act or leave the key to a later one. Online the tests read the queued
 * bytes; offline they read the echo on the screen. A paste or a transfer request silences the
 * output while hot keys and Ctrl+C still act. The transfer tests go further: a key or menu command
 * opens a window for the device's answer, and ticks on a hand-moved clock turn the received bytes
 * into a note and a pending transfer. State such as LastKey, open transfers and the ring outlives
 * a key press, so loops reset it per case.
 */
#include <optional>

#include "support/engine_keys_support.h"
#include "terminal/component_parts.h"
#include "transfer/transfer_timer.h"

namespace vx::test {
namespace {

using namespace std::string_literals;

class KeyTest : public InputTest {};

// One whole key press and what must come of it. LastKey holds the byte of a single-byte key and
// 255 for the CR LF pair; keys that send an escape sequence leave it alone.
struct KeyCase {
    const char* name;
    int vk;
    Modifiers mods;
    std::optional<uint8_t> ch;  // the character the layout gives, if any
    std::string sent;
    std::optional<uint8_t> lastKey;  // nullopt: left as it was
};

// The "Enter sends" setting changes plain Enter (Shift too) only; Alt+Enter
// and Ctrl+Enter keep theirs, and offline the echo shows what would go.
TEST_F(KeyTest, EnterSendsWhatTheSettingSays) {
    struct Case {
        EnterSends setting;
        Modifiers mods;
        std::optional<uint8_t> ch;
        std::string sent;
        uint8_t lastKey;
    };
    // The character for Enter is 13, but 10 when Ctrl is held. The setting replaces the bytes only
    // without Ctrl and Alt, so Ctrl+Enter stays a bare LF under CrLf and Alt+Enter stays CR LF
    // under Lf.
    const Case cases[] = {
        {EnterSends::Cr, kNone, 13, "\r", 13},       {EnterSends::CrLf, kNone, 13, "\r\n", 255},
        {EnterSends::Lf, kNone, 13, "\n", 10},       {EnterSends::CrLf, kShift, 13, "\r\n", 255},
        {EnterSends::Lf, kAlt, 13, "\r\n", 255},     {EnterSends::CrLf, kCtrl, 10, "\n", 10},
        {EnterSends::Lf, kCtrlAlt, 10, "\r\n", 255},
    };
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnterSendsWord(c.setting)) + " shift=" + std::to_string(c.mods.shift) +
                     " alt=" + std::to_string(c.mods.alt) + " ctrl=" + std::to_string(c.mods.ctrl));
        keys.Enter = c.setting;
        Type(vk::kReturn, c.mods, c.ch);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(term.text.LastKey, c.lastKey);
    }
    // Setting the state directly is enough to switch to the echo. "A" leaves the cursor in column
    // 2, the LF moves it to row 2 in that same column, and "B" lands behind one blank.
    term.link.LinkState = kOffline;
    keys.Enter = EnterSends::Lf;
    Type('A', kNone, 'A');
    Type(vk::kReturn, kNone, 13);
    Type('B', kNone, 'B');
    EXPECT_EQ(RowText(1), "A");
    EXPECT_EQ(RowText(2), " B") << "a bare LF moves down without returning";
}

TEST(EnterSendsWords, RoundTripAndRefuseTheRest) {
    // Each setting must survive being written as its word and read back, so a change to one of the
    // two functions needs the same change in the other.
    for (EnterSends e : {EnterSends::Cr, EnterSends::CrLf, EnterSends::Lf})
        EXPECT_EQ(ParseEnterSends(EnterSendsWord(e)), e);
    // Parsing is exact: capitals, an inner or trailing space, a reversed pair and the empty text
    // are all refused instead of falling back to a default.
    for (const char* bad : {"", "CR", "cr lf", "crlf ", "lfcr", "\r"})
        EXPECT_EQ(ParseEnterSends(bad), std::nullopt) << bad;
}

// What a whole key press sends online, and what LastKey says afterwards.
TEST_F(KeyTest, OnlineKeyPressesSendTheirBytes) {
    // A key may send in one stage only. Tab carries a character here and still has to arrive once;
    // Delete comes with no character, so the key-down stage must send it. Shift with the paging
    // keys moves the view, but adding Ctrl gives the device its sequence again.
    const KeyCase cases[] = {
        {"Enter", vk::kReturn, kNone, 13, "\r", 13},
        {"Ctrl+Enter", vk::kReturn, kCtrl, 10, "\n", 10},
        {"Alt+Enter", vk::kReturn, kAlt, 13, "\r\n", 255},
        {"Ctrl+Alt+Enter", vk::kReturn, kCtrlAlt, 10, "\r\n", 255},
        {"Tab goes once, not again as a character", vk::kTab, kNone, 9, "\t", 9},
        {"Shift+Tab", vk::kTab, kShift, 9, "\t", 9},
        {"Backspace by the character stage", vk::kBack, kNone, 8, "\b", 8},
        {"Delete by the key-down stage", vk::kDelete, kNone, std::nullopt, "\x7f", 127},
        {"Escape by the character stage", vk::kEscape, kNone, 27, "\x1b", 27},
        {"Page Up", vk::kPrior, kNone, std::nullopt, "\x1b[5~", std::nullopt},
        {"Page Down", vk::kNext, kNone, std::nullopt, "\x1b[6~", std::nullopt},
        {"End", vk::kEnd, kNone, std::nullopt, "\x1b[4~", std::nullopt},
        {"Home", vk::kHome, kNone, std::nullopt, "\x1b[1~", std::nullopt},
        {"Shift+Page Up moves the history view only", vk::kPrior, kShift, std::nullopt, "", std::nullopt},
        {"Shift+Page Down", vk::kNext, kShift, std::nullopt, "", std::nullopt},
        {"Shift+Home", vk::kHome, kShift, std::nullopt, "", std::nullopt},
        {"Shift+End", vk::kEnd, kShift, std::nullopt, "", std::nullopt},
        {"Ctrl+Shift+Page Up is the plain key's", vk::kPrior, Modifiers{.shift = true, .ctrl = true}, std::nullopt,
         "\x1b[5~", std::nullopt},
        {"Left", vk::kLeft, kNone, std::nullopt, "\x1b[D", std::nullopt},
        {"Up", vk::kUp, kNone, std::nullopt, "\x1b[A", std::nullopt},
        {"Shift+Up", vk::kUp, kShift, std::nullopt, "\x1b[A", std::nullopt},
        {"Ctrl+Up", vk::kUp, kCtrl, std::nullopt, "\x1b[A", std::nullopt},
        {"Alt+Up is a hot key only", vk::kUp, kAlt, std::nullopt, "", std::nullopt},
        {"Right", vk::kRight, kNone, std::nullopt, "\x1b[C", std::nullopt},
        {"Down", vk::kDown, kNone, std::nullopt, "\x1b[B", std::nullopt},
        {"Insert", vk::kInsert, kNone, std::nullopt, "\x1b[2~", std::nullopt},
        {"Ctrl+0 on the main keyboard", vk::k0, kCtrl, std::nullopt, "\0"s, 0},
        {"Alt+0 on the main keyboard", vk::k0, kAlt, '0', "\0"s, 0},
        {"Ctrl with the keypad 0 is not NUL", vk::kNumpad0, kCtrl, std::nullopt, "", std::nullopt},
        {"keypad 0 types its digit", vk::kNumpad0, kNone, '0', "0", '0'},
        {"a letter", vk::kA, kNone, 'a', "a", 'a'},
        {"Ctrl+A", vk::kA, kCtrl, 1, "\x01", 1},
        {"Alt with a letter types nothing", 'Q', kAlt, 'q', "", std::nullopt},
        {"Alt with a digit types nothing", '5', kAlt, '5', "", std::nullopt},
        {"Alt+Space types nothing", vk::kSpace, kAlt, ' ', "", std::nullopt},
        {"Ctrl+Space is the connection hot key, no byte", vk::kSpace, kCtrl, ' ', "", std::nullopt},
        {"Alt+Shift+letter is consumed too", 'Q', kAltShift, 'Q', "", std::nullopt},
        {"Scroll Lock sends nothing", vk::kScroll, kNone, std::nullopt, "", std::nullopt},
        {"a byte above 7-bit ASCII", 0, kNone, 0xE9, "\xe9", 0xE9},
    };
    GoOnline();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that no case sends. Where lastKey is empty, value_or asks for the marker again,
        // which proves that the key left LastKey untouched.
        term.text.LastKey = 0x55;
        Type(c.vk, c.mods, c.ch);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(term.text.LastKey, c.lastKey.value_or(0x55));
    }
}

TEST_F(KeyTest, ShiftKeysMoveTheHistoryViewAndTypingReturnsToTheLiveScreen) {
    GoOnline();
    for (int i = 0; i < 100; ++i) Feed("line\r\n");  // 77 rows in the history
    ASSERT_EQ(term.history.Size(), 77);
    History& h = term.history;
    // The steps build on each other, so their order matters. A page is 24 rows, the position
    // counts back from the live screen, and it is held between 0 and the 77 rows there are.
    const struct {
        const char* name;
        int vk;
        int back;  // the view afterwards
    } steps[] = {
        {"Shift+Page Up: a page back", vk::kPrior, 24},
        {"again", vk::kPrior, 48},
        {"Shift+Page Down: a page forward", vk::kNext, 24},
        {"Shift+Home: the oldest row", vk::kHome, 77},
        {"Page Up beyond the oldest stays there", vk::kPrior, 77},
        {"Shift+End: the live screen", vk::kEnd, 0},
        {"Page Down on the live screen stays there", vk::kNext, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Type(step.vk, kShift);
        EXPECT_EQ(h.ViewBack(), step.back);
    }
    EXPECT_EQ(Sent(), "");

    // A character, a key of the key-down stage, a function key: each goes
    // to the device with the view back on the live screen.
    const struct {
        const char* name;
        int vk;
        Modifiers mods;
        std::optional<uint8_t> ch;
        std::string sent;
    } typed[] = {
        {"a letter", vk::kA, kNone, 'a', "a"},
        {"Page Up", vk::kPrior, kNone, std::nullopt, "\x1b[5~"},
        {"F1", vk::kF1, kNone, std::nullopt, "\x1b[11~"},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.name);
        // Each round scrolls back first; otherwise the view would already be live and the check
        // after typing would prove nothing.
        Type(vk::kHome, kShift);
        ASSERT_TRUE(h.ViewScrolledBack());
        Type(t.vk, t.mods, t.ch);
        EXPECT_EQ(Sent(), t.sent);
        EXPECT_FALSE(h.ViewScrolledBack());
    }

    // Keys that send nothing leave the view where it is.
    Type(vk::kHome, kShift);
    // Shift alone and Scroll Lock pass through the same stages as other keys, so this guards
    // against returning to the live screen on just any key press.
    Type(vk::kShift, kShift);
    Type(vk::kScroll, kNone);
    EXPECT_EQ(h.ViewBack(), 77);
    StartPaste();
    // The view follows what is really typed, not the key itself: the same letter brought it back
    // above, but the paste now blocks it.
    Type(vk::kA, kNone, 'a');
    EXPECT_EQ(h.ViewBack(), 77) << "nothing is typed during a paste";
}

TEST_F(KeyTest, KeyDownConsumesExactlyTheKeysWithoutCharacter) {
    // KeyDown returns true when no character stage is to follow. Plain Enter, Backspace and Escape
    // must give false, since their bytes come from that stage, while Ctrl+Enter and Alt+Enter are
    // finished on key down.
    struct Case {
        int vk;
        Modifiers mods;
        bool consumed;
    } cases[] = {
        {vk::kTab, kNone, true},      {vk::kDelete, kNone, true},  {vk::kF10, kNone, true},
        {vk::kScroll, kShift, true},  {vk::kReturn, kCtrl, true},  {vk::kReturn, kAlt, true},
        {vk::k0, kCtrl, true},        {'Z', kAlt, true},           {vk::kSpace, kAlt, true},
        {vk::kSpace, kCtrl, true},    {vk::kSpace, kNone, false},  {vk::kReturn, kNone, false},
        {vk::kBack, kNone, false},    {vk::kEscape, kNone, false}, {'A', kNone, false},
        {'A', kCtrl, false},          {vk::kF1, kNone, false},     {vk::kF10, kAlt, false},
        {vk::kOemComma, kAlt, false}, {vk::kNumpad0, kAlt, false},
    };
    // The loop calls key down only, never the release, so Scroll Lock and the Alt keys do not
    // carry out their hot key action between cases.
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(keys.KeyDown(c.vk, c.mods), c.consumed);
    }
}

TEST_F(KeyTest, FunctionKeysSendOnReleaseOnly) {
    // The numbers in the sequences have gaps, such as 15 to 17, so they cannot be computed from
    // the key code. With Shift only F3 to F10 have a sequence; F1, F2, F11 and F12 then send
    // nothing.
    struct Case {
        int vk;
        const char* plain;
        const char* shifted;
    } cases[] = {
        {vk::kF1, "\x1b[11~", ""},
        {vk::kF1 + 1, "\x1b[12~", ""},
        {vk::kF1 + 2, "\x1b[13~", "\x1b[25~"},
        {vk::kF1 + 3, "\x1b[14~", "\x1b[26~"},
        {vk::kF1 + 4, "\x1b[15~", "\x1b[28~"},
        {vk::kF1 + 5, "\x1b[17~", "\x1b[29~"},
        {vk::kF1 + 6, "\x1b[18~", "\x1b[31~"},
        {vk::kF1 + 7, "\x1b[19~", "\x1b[32~"},
        {vk::kF1 + 8, "\x1b[20~", "\x1b[33~"},
        {vk::kF1 + 9, "\x1b[21~", "\x1b[34~"},
        {vk::kF11, "\x1b[23~", ""},
        {vk::kF12, "\x1b[24~", ""},
    };
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Held down with autorepeat: key-down runs many times, sends nothing.
        for (int i = 0; i < 3; ++i) keys.KeyDown(c.vk, kNone);
        EXPECT_EQ(Sent(), "");
        // Sending on release gives one sequence per press however long the key was held. The
        // release is repeated with Shift, Ctrl and Alt without another key down, as the key-up
        // stage alone decides.
        keys.KeyUp(c.vk, kNone);
        EXPECT_EQ(Sent(), c.plain);
        keys.KeyUp(c.vk, kShift);
        EXPECT_EQ(Sent(), c.shifted);
        keys.KeyUp(c.vk, kCtrl);
        keys.KeyUp(c.vk, kAlt);
        EXPECT_EQ(Sent(), "");
    }
    keys.KeyUp(vk::kF1 + 12, kNone);  // F13: not a table key
    EXPECT_EQ(Sent(), "");
}

TEST_F(KeyTest, OnlyPlainF11AndF12OpenTheAnnouncementWindow) {
    GoOnline();
    for (int vkey : {vk::kF11, vk::kF12}) {
        // The window left open by F11 would still read 250 when F12 is tried, so it is closed for
        // each key before the modified releases.
        term.pump.SetAnnouncementWindow(0);
        keys.KeyUp(vkey, kShift);
        EXPECT_EQ(term.pump.AnnouncementWindowLeft(), 0);
        keys.KeyUp(vkey, kCtrl);
        EXPECT_EQ(term.pump.AnnouncementWindowLeft(), 0);
        keys.KeyUp(vkey, kNone);
        EXPECT_EQ(term.pump.AnnouncementWindowLeft(), 250);
    }
    // F12 has just opened the window, so it is closed again before F10, a function key that sends
    // its sequence but waits for no answer.
    term.pump.SetAnnouncementWindow(0);
    keys.KeyUp(vk::kF10, kNone);
    EXPECT_EQ(term.pump.AnnouncementWindowLeft(), 0);
}

// The note says what F11/F12 wait for, then what came of it: the device's
// announcement, or nothing (with the bytes the key sent).
TEST_F(KeyTest, F11AndF12SayWhatTheyWaitForAndWhetherTheDeviceAnswered) {
    struct Case {
        int vkey;
        const char* announcement;  // what the device sends; "" none
        const char* waiting;
        const char* after;
    };
    const Case cases[] = {
        {vk::kF11, "", "F11: waiting for the device's XMODEM RECEIVE", "F11: the device did not answer ESC [23~"},
        {vk::kF12, "", "F12: waiting for the device's XMODEM SEND", "F12: the device did not answer ESC [24~"},
        {vk::kF12, "XMODEM SEND\r\n", "F12: waiting for the device's XMODEM SEND",
         "F12: the device answered XMODEM SEND"},
        // The other key's line: the note names the line that came.
        {vk::kF11, "XMODEM SEND\r\n", "F11: waiting for the device's XMODEM RECEIVE",
         "F11: the device answered XMODEM SEND"},
        // Another line than the one asked for is no answer either.
        {vk::kF11, "XMODEM SENT\r\n", "F11: waiting for the device's XMODEM RECEIVE",
         "F11: the device did not answer ESC [23~"},
    };
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // An answered case leaves its transfer open, and an open request keeps keys from sending,
        // so the next F11 or F12 must start with none.
        term.pump.Transfers.CloseAll();
        keys.KeyUp(c.vkey, kNone);
        EXPECT_EQ(term.note.Text(), c.waiting);
        // The whole line is put in the ring before the first tick; the ticks below read it from
        // there and compare it with the known announcements.
        for (const char* p = c.announcement; *p; ++p) term.rings.RxPut(static_cast<uint8_t>(*p));
        // The rounds cover 300 ms, more than the 250 ms the key opens the window for, so a silent
        // device has been given up by the time the note is checked.
        for (int t = 0; t < 300; t += ReceivePump::kTickMs) {
            term.pump.MarkIdle(clock.Now());
            TerminalTick(term);
            clock.Advance(ReceivePump::kTickMs);
        }
        EXPECT_EQ(term.note.Text(), c.after);
        // The note has a detail exactly when the device did not answer; an answered key must leave
        // it empty.
        EXPECT_EQ(term.note.Text().find("did not") != std::string::npos, term.note.Detail() != "");
    }
    // Offline nothing can answer, and nothing is promised.
    term.link.LinkState = kOffline;
    // An empty note replaces the one from the last case. Without it the check could not tell an
    // old text from a new one.
    term.note.Post({}, {}, clock.Now());
    keys.KeyUp(vk::kF11, kNone);
    EXPECT_EQ(term.note.Text(), "");
}

// The menu's XMODEM items do what F11 / F12 do; when no announcement
// comes, the transfer starts with a plain receiver or sender, and a NAK
// from a receiver that is already waiting starts the send at once and stays
// in the buffer for it.
TEST_F(KeyTest, TheMenusXmodemCommandsStartWithOrWithoutAnAnnouncement) {
    // "send" is seen from this side: sending a file goes with F11 and a device that announces
    // XMODEM RECEIVE. "plain" means that the transfer began without an announcement.
    struct Case {
        bool send;
        std::string device;  // what the device sends after the key's bytes
        bool plain;
        const char* note;
        int left;  // bytes the transfer finds in RxBuffer
    };
    const Case cases[] = {
        {true, "XMODEM RECEIVE\r\n", false, "F11: the device answered XMODEM RECEIVE", 0},
        {false, "XMODEM SEND\r\n", false, "F12: the device answered XMODEM SEND", 0},
        {true, "", true, "F11: no XMODEM RECEIVE came; sending to a plain XMODEM receiver", 0},
        {false, "", true, "F12: no XMODEM SEND came; receiving from a plain XMODEM sender", 0},
        {true, "\x15", true, "F11: the receiver asks for the file", 1},
        // A receive waits for its window: a NAK is no sender's.
        {false, "\x15", true, "F12: no XMODEM SEND came; receiving from a plain XMODEM sender", 0},
    };
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        term.pump.Transfers.CloseAll();
        // The command takes a table row, not a key, and still sends the bytes of that row's key,
        // as the next check shows.
        keys.TransferCommand(AnnouncementFor(c.send ? TransferKind::Send : TransferKind::Receive));
        EXPECT_EQ(Sent(), c.send ? "\x1b[23~" : "\x1b[24~");
        for (char b : c.device) term.rings.RxPut(static_cast<uint8_t>(b));
        // The loop stops at the first tick that makes the transfer pending, before any transfer
        // code has run. What is left in the ring is therefore what the transfer will find.
        for (int t = 0; t < 300 && !term.pump.Transfers.Pending(); t += ReceivePump::kTickMs) {
            term.pump.MarkIdle(clock.Now());
            TerminalTick(term);
            clock.Advance(ReceivePump::kTickMs);
        }
        const TransferKind kind = c.send ? TransferKind::Send : TransferKind::Receive;
        EXPECT_TRUE(term.pump.Transfers.Pending());
        EXPECT_TRUE(term.pump.Transfers.IsOpen(kind));
        EXPECT_EQ(term.pump.Transfers.Plain(), c.plain);
        EXPECT_EQ(term.note.Text(), c.note);
        // An announcement line is used up by the search for it, and so is the NAK that a receive
        // ignores. Only the NAK that starts a send is kept, because the sender needs it as its
        // go-ahead.
        EXPECT_EQ(term.rings.RxLevel(), c.left);
        // The kept NAK would otherwise be read in the next case and could start its transfer
        // early.
        term.rings.DiscardRx();
    }
    // The keys themselves never start a transfer without the announcement.
    term.pump.Transfers.CloseAll();
    // The same bytes as the menu's send, but through the key: with no announcement the window runs
    // out and no transfer is open, where the command would have gone on to a plain one.
    keys.KeyUp(vk::kF11, kNone);
    for (int t = 0; t < 300; t += ReceivePump::kTickMs) {
        term.pump.MarkIdle(clock.Now());
        TerminalTick(term);
        clock.Advance(ReceivePump::kTickMs);
    }
    EXPECT_FALSE(term.pump.Transfers.Open());
    // Offline the command does nothing at all.
    term.link.LinkState = kOffline;
    // Offline the command must not open a window either. The ticks run past 250 ms to show that no
    // plain transfer starts late.
    keys.TransferCommand(AnnouncementFor(TransferKind::Send));
    for (int t = 0; t < 300; t += ReceivePump::kTickMs) {
        TerminalTick(term);
        clock.Advance(ReceivePump::kTickMs);
    }
    EXPECT_FALSE(term.pump.Transfers.Open());
}

// A transfer class of a protocol the table does not hold: it takes what
// the receiver sent and ends.
class TakingTransfer final : public Transfer {
public:
    // The parts are copied into the object, but the ring and the requests reached through them are
    // the terminal's own, so draining and closing here is seen by the test.
    explicit TakingTransfer(const TransferParts& parts) : parts_(parts) {}
    void Start() override { ++started; }
    // Empties the ring, closes the send request and ends in one step. Without the Close the
    // request would stay open after the transfer was done, and keys would stay silenced.
    void Step() override {
        for (uint8_t b; parts_.rings.RxGet(b);) taken.push_back(static_cast<char>(b));
        parts_.requests.Close(TransferKind::Send);
        busy_ = false;
    }
    bool Busy() const override { return busy_; }
    void Abandon() override { busy_ = false; }
    // This protocol wants no file, so it never asks for one, never waits for one and ignores an
    // answer.
    std::optional<FileAsk> TakeFileAsk() override { return std::nullopt; }
    bool AwaitsFile() const override { return false; }
    void FileAnswered(const std::optional<std::string>&, bool) override {}

    // Static, because the object is made through the row's start function and the test never holds
    // it. The counts therefore last from case to case and are reset in the loop.
    static inline int started = 0;
    static inline std::string taken;

private:
    TransferParts parts_;
    bool busy_ = true;
};

// Has the form the row's start field needs. The caller owns the new transfer.
std::unique_ptr<Transfer> MakeTaking(const TransferParts& parts) { return std::make_unique<TakingTransfer>(parts); }

// A protocol is its row and its transfer class: rows of their own (one on
// F11, one with no key), whose receiver asks with 'C', are asked for by the
// menu's command, a 'C' starts their send with no announcement, and the
// transfer timer runs the row's class. The XMODEM row's receiver asks with
// NAK only: its 'C' waits for the window.
TEST_F(KeyTest, ATransferCommandFollowsItsRow) {
    // receiverAsks lists the characters that may start the send before the window ends. With "C"
    // here a 'C' does so at once, while the XMODEM row has to wait.
    constexpr TransferAnnouncement kOnF11{.line = "OTHER RECEIVE",
                                          .kind = TransferKind::Send,
                                          .key = "F11",
                                          .protocol = "OTHER",
                                          .plainWords = "sending to a plain OTHER receiver",
                                          .start = &MakeTaking,
                                          .menu = "OTHER send",
                                          .receiverAsks = "C"};
    // A copy that differs in its key only. With no key there are no bytes to send, and the note
    // begins with the protocol's name where "F11" would stand.
    TransferAnnouncement keyless = kOnF11;
    keyless.key = "";
    struct Case {
        const TransferAnnouncement* row;
        const char* sent;
        const char* note;
        bool taking;  // the row's own class runs
    };
    const Case cases[] = {
        {&kOnF11, "\x1b[23~", "F11: the receiver asks for the file", true},
        {&keyless, "", "OTHER: the receiver asks for the file", true},
        {&AnnouncementFor(TransferKind::Send), "\x1b[23~",
         "F11: no XMODEM RECEIVE came; sending to a plain XMODEM receiver", false},
    };
    GoOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        TakingTransfer::started = 0;
        TakingTransfer::taken.clear();
        term.pump.Transfers.CloseAll();
        keys.TransferCommand(*c.row);
        EXPECT_EQ(Sent(), c.sent);
        // The same 'C' goes to all three rows, after the command has opened its window. The
        // outcome differs only because of what each row lists as its receiver's question.
        term.rings.RxPut('C');
        for (int t = 0; t < 300 && !term.pump.Transfers.Pending(); t += ReceivePump::kTickMs) {
            term.pump.MarkIdle(clock.Now());
            TerminalTick(term);
            clock.Advance(ReceivePump::kTickMs);
        }
        ASSERT_TRUE(term.pump.Transfers.Pending());
        // Addresses are compared, not contents: the request refers to the very row the command was
        // given, so a row has to live as long as its transfer.
        EXPECT_EQ(&term.pump.Transfers.Announced(TransferKind::Send), c.row);
        EXPECT_TRUE(term.pump.Transfers.Plain());
        EXPECT_EQ(term.note.Text(), c.note);
        // The XMODEM row ends here. The checks below count calls of TakingTransfer, which that row
        // does not start.
        if (!c.taking) continue;
        TransferTimer timer{PasteParts(term), TransferTimerParts(term)};
        // A single tick makes the row's transfer, starts it and runs its step. The "C" it takes is
        // the character that started the send, which shows that the window search left it in the
        // ring.
        timer.TransferTick();
        EXPECT_EQ(TakingTransfer::started, 1);
        EXPECT_EQ(TakingTransfer::taken, "C");
        EXPECT_FALSE(term.pump.Transfers.Open());
    }
}

TEST_F(KeyTest, CtrlCSetsXmodemCancelEvenWhenNothingMaySend) {
    GoOnline();
    Type('C', kCtrl, 3);
    EXPECT_EQ(Sent(), "\x03");
    EXPECT_TRUE(term.pump.Transfers.CancelAsked());

    // A fresh object clears the cancel mark set above, so the next check can pass only through the
    // new Ctrl+C. The open receive request then keeps the byte from being sent.
    term.pump.Transfers = {};
    term.pump.Transfers.Announce(TransferKind::Receive);
    Type('C', kCtrl, 3);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(term.pump.Transfers.CancelAsked());

    term.pump.Transfers = {};
    // A paste blocks the byte as the request did, but the cancel mark is set regardless of who
    // blocks. A transfer that waits for the mark can thus always be stopped from the keyboard.
    StartPaste();
    Type('C', kCtrl, 3);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(term.pump.Transfers.CancelAsked());
}

// Paste or transfer: every stage still runs, nothing goes to the device.
TEST_F(KeyTest, PasteAndTransferRequestsSilenceEveryStage) {
    GoOnline();
    for (const char* gate : {"paste", "send request", "receive request"}) {
        SCOPED_TRACE(gate);
        // Both blockers are cleared first, so that each round is silenced by exactly the one its
        // name says.
        term.paste.Cancel();
        term.pump.Transfers = {};
        if (std::string(gate) == "send request") term.pump.Transfers.Announce(TransferKind::Send);
        if (std::string(gate) == "receive request") term.pump.Transfers.Announce(TransferKind::Receive);
        if (std::string(gate) == "paste") StartPaste();

        // Key down still reports Tab as consumed although nothing is sent. If the answer changed
        // with the blocker, a character stage could follow for a key that has none.
        EXPECT_TRUE(keys.KeyDown(vk::kTab, kNone));
        Type('x', kNone, 'x');
        // LastKey follows the typed key even when its byte is held back.
        EXPECT_EQ(term.text.LastKey, 'x');
        Type(vk::kUp, kNone);
        Type(vk::kF1 + 4, kNone);
        Type(vk::kReturn, kAlt, 13);
        EXPECT_EQ(Sent(), "");
        // Hot keys keep working (so a paste can be cancelled).
        const bool hold = term.pump.Held();
        Type('8', kAlt, '8');
        EXPECT_NE(term.pump.Held(), hold);
    }
    // With both blockers gone the next key goes out alone: what was typed meanwhile was dropped,
    // not queued for later.
    term.pump.Transfers = {};
    term.paste.Cancel();
    Type(vk::kUp, kNone);
    EXPECT_EQ(Sent(), "\x1b[A");
}

TEST_F(KeyTest, NothingIsEchoedDuringAPaste) {
    // The link is offline here, so without the paste each of these keys would be echoed and would
    // move the cursor.
    StartPaste();
    Type('a', kNone, 'a');
    Type(vk::kUp, kNone);
    Type(vk::kF1, kNone);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
}

TEST_F(KeyTest, SelectViewTakesTheKeysAndClosesOnEnterOrEscape) {
    GoOnline();
    // Stands for a shown text view that wants the keys itself. Until it closes, the stages pass
    // keys through and only record the time.
    actions.selectView = true;
    const bool hold = term.pump.Held();
    term.text.LastKey = 0x55;
    for (int vkey : {int{'A'}, vk::kTab, vk::kUp, vk::kF1, vk::kDelete, vk::kScroll}) {
        SCOPED_TRACE(vkey);
        // The clock moves before key down and again before key up, so each stamp can be right only
        // if that very stage wrote it.
        clock.Advance(7);
        EXPECT_FALSE(keys.KeyDown(vkey, kNone)) << "the view gets the key unchanged";
        EXPECT_EQ(term.pump.LastKeyTime(), clock.Now());
        keys.KeyPress('a');
        clock.Advance(7);
        keys.KeyUp(vkey, kNone);
        EXPECT_EQ(term.pump.LastKeyTime(), clock.Now());
    }
    Type('8', kAlt, '8');
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(term.text.LastKey, 0x55);
    EXPECT_EQ(term.pump.Held(), hold) << "no hot key while the view is shown";
    EXPECT_TRUE(actions.calls.empty());

    for (int closer : {vk::kReturn, vk::kEscape}) {
        actions.selectView = true;
        actions.calls.clear();
        // A whole key press must give one "close view" and nothing more. The later stages of the
        // same press run after the view has closed and must not take the key for a new one and
        // send it.
        Type(closer, kNone, static_cast<uint8_t>(closer));
        EXPECT_EQ(actions.calls, std::vector<std::string>{"close view"});
        EXPECT_EQ(Sent(), "") << "the closing key is not sent";
    }
    Type(vk::kReturn, kNone, 13);
    EXPECT_EQ(Sent(), "\r") << "the next Enter goes to the device";
}

TEST_F(KeyTest, KeyDownAndKeyUpStampLastKeyTime) {
    keys.KeyDown(vk::kShift, kNone);
    EXPECT_EQ(term.pump.LastKeyTime(), clock.Now());
    clock.Advance(40);
    // The character stage does not stamp: after the clock has moved by 40 ms the time is still
    // that of the key down, until the release writes a new one.
    keys.KeyPress('a');
    EXPECT_NE(term.pump.LastKeyTime(), clock.Now());
    keys.KeyUp(vk::kShift, kShift);
    EXPECT_EQ(term.pump.LastKeyTime(), clock.Now());
}

TEST_F(KeyTest, LongKeyOutputIsCutTo255Bytes) {
    GoOnline();
    // Goes to the output directly, past the stages, since no single key makes 300 bytes. The limit
    // drops the last 45 and keeps the front.
    keys.KeyOutput(std::string(300, 'k'), false);
    EXPECT_EQ(Sent(), std::string(255, 'k'));
}

// Offline, keys show on the screen in a form that makes controls visible.
struct EchoCase {
    const char* name;
    std::vector<std::tuple<int, Modifiers, std::optional<uint8_t>>> keys;
    std::string row1;
    std::pair<int, int> cursor;
};

TEST_F(KeyTest, OfflineEchoShowsWhatWouldBeSent) {
    const std::optional<uint8_t> none;
    const EchoCase cases[] = {
        {"Ctrl+A", {{'A', kCtrl, 1}}, "<01>", {5, 1}},
        {"Escape", {{vk::kEscape, kNone, 27}}, "<27>", {5, 1}},
        {"Ctrl+Z and Ctrl+N", {{'Z', kCtrl, 26}, {'N', kCtrl, 14}}, "<26><14>", {9, 1}},
        {"Up: ESC itself is not shown", {{vk::kUp, kNone, none}}, " esc\"[A\" ", {10, 1}},
        {"F1 on release", {{vk::kF1, kNone, none}}, " esc\"[11~\" ", {12, 1}},
        {"Ctrl+0 marks its NUL", {{vk::k0, kCtrl, none}}, "<00>", {5, 1}},
        {"Tab", {{'a', kNone, 'a'}, {vk::kTab, kNone, 9}}, "a", {9, 1}},
        {"Enter returns without a line feed", {{'a', kNone, 'a'}, {vk::kReturn, kNone, 13}}, "a", {1, 1}},
        {"Backspace steps back", {{'a', kNone, 'a'}, {'b', kNone, 'b'}, {vk::kBack, kNone, 8}}, "ab", {2, 1}},
        {"printable text", {{'H', kShift, 'H'}, {'I', kShift, 'I'}}, "HI", {3, 1}},
        {"Ctrl+Space echoes no space", {{'a', kNone, 'a'}, {vk::kSpace, kCtrl, ' '}}, "a", {2, 1}},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The echo writes on the one shared screen, so a case would otherwise start with the text
        // and cursor of the one before.
        term.text.ClearRect(1, 1, 80, 24);
        term.text.SetCursor(1, 1);
        for (const auto& [vkey, mods, ch] : c.keys) Type(vkey, mods, ch);
        // RowText drops blanks at the end, but some echoes end in one, so the exact text is
        // compared on the raw row. The next line then checks that nothing visible follows it.
        EXPECT_EQ(Row(1).substr(0, c.row1.size()), c.row1);
        EXPECT_EQ(RowText(1).size(), c.row1.find_last_not_of(' ') + 1);
        // The cursor also counts what cannot be seen. The Up echo is nine characters long with its
        // two blanks, so the cursor stands in column 10; a Tab after "a" goes to column 9.
        EXPECT_EQ(Cursor(), c.cursor);
    }
    EXPECT_EQ(Sent(), "") << "offline nothing is queued";
}

TEST_F(KeyTest, OfflineEchoOfLineControlsAndDelete) {
    Type('a', kNone, 'a');
    Type(vk::kReturn, kCtrl, 10);
    EXPECT_EQ(Cursor(), std::make_pair(2, 2)) << "Ctrl+Enter moves down without returning";
    Type(vk::kReturn, kAlt, 13);
    // Ctrl+Enter left the cursor in column 2 of row 2; Alt+Enter sends CR LF, which takes it to
    // column 1 of row 3.
    EXPECT_EQ(Cursor(), std::make_pair(1, 3));
    Type(vk::kDelete, kNone);
    // At counts column and row from 0, while Cursor counts from 1, so this cell is the one where
    // the cursor stood before Delete.
    EXPECT_EQ(term.surface.At(0, 2).glyph, 0x7F) << "Delete shows the glyph of 127";
    EXPECT_EQ(term.text.LastKey, 127);
}

TEST_F(KeyTest, OfflineCharacterRestartsTheRxAndTxTimes) {
    // Two different small values far from the clock's time, so a restart of either stamp cannot be
    // missed.
    term.link.RxStamp = 5;
    term.link.TxStamp = 6;
    Type(vk::kUp, kNone);
    EXPECT_EQ(term.link.RxStamp.load(), 5) << "only the character stage restarts them";
    Type('a', kNone, 'a');
    EXPECT_EQ(term.link.RxStamp.load(), clock.Now());
    EXPECT_EQ(term.link.TxStamp.load(), clock.Now());
    GoOnline();
    // The clock moves on before the key, so the stamps written earlier differ from the present
    // time and a restart by this key would show.
    clock.Advance(100);
    Type('a', kNone, 'a');
    EXPECT_NE(term.link.RxStamp.load(), clock.Now()) << "online the port thread keeps them";
}

}  // namespace
}  // namespace vx::test
