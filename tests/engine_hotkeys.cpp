/*
 * Checks what the hot keys do, which is decided when the key is released, along with the text
 * helpers behind the control string and the info box. Most tests release a key on the fixture's
 * own key object, then read the outcome from the terminal state, the bytes queued for the device,
 * or what the application, host and port objects recorded. Where the session itself does the work,
 * as for the discard, the bell volume and the lamp test, the key goes through session.Keys()
 * instead. Records pile up until cleared, so a test that checks several keys in turn empties them
 * in between.
 */
#include "input/hot_key_texts.h"

#include <cstring>
#include <span>

#include "support/engine_keys_support.h"

namespace vx::test {
namespace {

using namespace std::string_literals;

class HotKeyTest : public InputTest {
protected:
    // Runs the key-up stage alone, with no key down or character before it, so whatever a test
    // then sees was caused by the release.
    void Release(int vk, Modifiers mods) { keys.KeyUp(vk, mods); }
    // Hands over the recorded calls and empties the record, so a check sees only what came since
    // the last one. A second read in a row gives an empty list.
    std::vector<std::string> Calls() {
        auto c = actions.calls;
        actions.calls.clear();
        return c;
    }
};

TEST_F(HotKeyTest, ReceiveHoldTogglesWithScrollLockAndAlt8) {
    // Two releases per modifier set bring the hold back to off, so every round starts from the
    // same state and Scroll Lock is shown to ignore the modifiers.
    for (Modifiers mods : {kNone, kShift, kCtrl, kAlt, kCtrlAlt}) {
        Release(vk::kScroll, mods);
        EXPECT_TRUE(term.pump.Held());
        Release(vk::kScroll, mods);
        EXPECT_FALSE(term.pump.Held());
    }
    Release('8', kAlt);
    EXPECT_TRUE(term.pump.Held());
    Release('8', kAltShift);
    Release('8', kCtrlAlt);
    EXPECT_TRUE(term.pump.Held()) << "Alt alone only";
    Release('8', kAlt);
    EXPECT_FALSE(term.pump.Held());
}

TEST_F(HotKeyTest, ScrollUpUnlessHeld) {
    for (int vkey : {vk::kUp, int{'6'}}) {
        // The request made for the previous key would still stand here and fail the first check
        // for the next one, so it is dropped first.
        term.pump.CancelScrollUp();
        term.pump.SetHold(true);
        // While the hold is on the key is ignored, not remembered: the request has to come from
        // the second release, after the hold is lifted.
        Release(vkey, kAlt);
        EXPECT_FALSE(term.pump.ScrollUpRequested());
        term.pump.SetHold(false);
        Release(vkey, kAlt);
        EXPECT_TRUE(term.pump.ScrollUpRequested());
    }
}

// Each switch says what became of it: switched, refused by a port without
// modem lines (which counts as told for the connection), or not tried offline.
TEST_F(HotKeyTest, ModemLinesSwitchOnlyOnAnOpenPortAndSaySo) {
    struct Case {
        bool online;
        bool portSucceeds;
        char key;
        const char* call;  // null: the port is not called
        const char* note;
    };
    const Case cases[] = {
        {false, true, '1', nullptr, "DTR not set: offline"},
        {false, true, '4', nullptr, "RTS not set: offline"},
        {true, true, '1', "dtr on", "DTR on"},
        {true, true, '2', "dtr off", "DTR off"},
        {true, true, '3', "rts on", "RTS on"},
        {true, true, '4', "rts off", "RTS off"},
        {true, false, '2', "dtr off", "DTR not set: no modem lines"},
        {true, false, '3', "rts on", "RTS not set: no modem lines"},
    };
    term.port = &port;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Alt+") + c.key + (c.online ? " online" : " offline"));
        term.link.LinkState = c.online ? kOnline : kOffline;
        // Set again for each case, because a refusal clears it and the next case must start
        // untold.
        term.link.ModemLinesUntold = true;
        port.succeeds = c.portSucceeds;
        port.calls.clear();
        actions.notes.clear();
        Release(c.key, kAlt);
        // A port that refuses is still called: the refusal is its answer to the call. Only offline
        // does the record stay empty.
        EXPECT_EQ(port.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(actions.notes, std::vector<std::string>{c.note});
        // Only a refusal online clears the flag. With Alt+2 refused, both sides of the "or" are
        // false, so it must be false; offline or after a successful switch it stays true.
        EXPECT_EQ(term.link.ModemLinesUntold, !c.online || c.portSucceeds);
        EXPECT_EQ(Sent(), "") << "a hot key sends nothing";
    }
}

// Alt+B: the first tick raises the break and says what became of it; the
// break ends after 200 ms also when there was no port to raise it on.
TEST_F(HotKeyTest, BreakStartsSaysSoAndTheTickEndsIt) {
    // A refused break still expects "break off": the end of the break does not depend on whether
    // the port accepted its start.
    struct Case {
        bool online;
        bool portSucceeds;
        std::vector<std::string> calls;
        const char* note;
    };
    const Case cases[] = {
        {false, true, {}, "break not sent: offline"},
        {true, true, {"break on", "break off"}, "break sent"},
        {true, false, {"break on", "break off"}, "break refused by the port"},
    };
    term.port = &port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        term.link.LinkState = c.online ? kOnline : kOffline;
        port.succeeds = c.portSucceeds;
        port.calls.clear();
        Release('B', kAlt);
        // The key only starts the count at 0. The port is called by the ticks below, and -1
        // afterwards means that no break is running.
        EXPECT_EQ(term.pump.BreakElapsed(), 0);
        // The ticks have to span the whole 200 ms, as the clock moves only by kTickMs per round.
        // With too few rounds BreakElapsed would not be back at -1 and the "break off" call would
        // be missing.
        for (int i = 0; i < 20; ++i) {
            term.pump.MarkIdle(clock.Now());
            session.Ticks().Receive();
            clock.Advance(ReceivePump::kTickMs);
        }
        EXPECT_EQ(term.pump.BreakElapsed(), -1);
        EXPECT_EQ(port.calls, c.calls);
        EXPECT_EQ(term.note.Text(), c.note);
    }
}

// The session's own keys: Alt+A drops what is unread and says how much.
TEST_F(HotKeyTest, DiscardSaysHowManyBytesWentUnread) {
    for (const auto& [bytes, note] : {std::pair{"abc", "discarded 3 Rx bytes"}, std::pair{"a", "discarded 1 Rx byte"},
                                      std::pair{"", "discarded 0 Rx bytes"}}) {
        // The length comes from strlen, so the empty text hands over zero bytes. That checks the
        // plural for 0 as well as for 3, with the singular for 1 only.
        session.Bytes().Receive(std::span(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes)));
        // This must be the session's key object: the fixture's own one merely reports "discard" to
        // the recorder, as the next test shows, and would leave the bytes in the ring.
        session.Keys().KeyUp('A', kAlt);
        EXPECT_EQ(term.rings.RxLevel(), 0);
        EXPECT_EQ(term.note.Text(), note);
    }
}

TEST_F(HotKeyTest, ClearDiscardResetAndCursorCommands) {
    // The text leaves the cursor in column 6 of row 1, and the sequence turns on mouse reporting,
    // so the reset at the end has both a mode and a cursor position to undo.
    Feed("hello\x1b[?1000h");
    term.graphics.PlotPixel(3, 3);
    term.graphics.ShowGraphicsLayer();

    Release('A', kAlt);
    EXPECT_EQ(Calls(), std::vector<std::string>{"discard"});

    // Clearing the graphics both wipes the pixel and hides the layer, so a later plot is not seen
    // until the layer is shown again.
    Release('C', kAlt);
    EXPECT_FALSE(term.graphics.Visible);
    EXPECT_EQ(term.graphics.Pixel(3, 3), 0u);
    EXPECT_EQ(RowText(1), "hello") << "the graphics clear leaves text";

    Release('D', kAlt);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(Cursor(), std::make_pair(6, 1)) << "the text clear keeps the cursor";

    Release('U', kAlt);
    EXPECT_FALSE(term.text.CursorEnabled);
    Release('U', kAlt);
    EXPECT_TRUE(term.text.CursorEnabled);

    // Unlike the text clear above, the reset also takes the cursor home and drops the mouse modes.
    Release('R', kAlt);
    EXPECT_EQ(term.vt.MouseModes, 0);
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
}

TEST_F(HotKeyTest, WindowCommandsGoToTheApp) {
    const struct {
        int vk;
        Modifiers mods;
        const char* call;
    } cases[] = {
        {'L', kAlt, "log"},          {'M', kAlt, "popup"},           {'P', kAlt, "paste"},
        {'Z', kAlt, "cancel paste"}, {vk::kSpace, kCtrl, "connect"},
    };
    // Every row is tried twice, the second time with Shift added to the same modifiers. Calls()
    // empties the record between the two, so the second check cannot see the first call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Release(c.vk, c.mods);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
        Release(c.vk, Modifiers{.shift = true, .alt = c.mods.alt, .ctrl = c.mods.ctrl});
        EXPECT_TRUE(Calls().empty()) << "with Shift it is no hot key";
    }
    // Ctrl+Space depends on the link: the table above got "connect" offline, and the same key asks
    // for "disconnect" once online.
    GoOnline();
    Release(vk::kSpace, kCtrl);
    EXPECT_EQ(Calls(), std::vector<std::string>{"disconnect"});
    StartPaste();
    Release('Z', kAlt);
    EXPECT_EQ(Calls(), std::vector<std::string>{"cancel paste"}) << "hot keys act during a paste";
}

// The Menu key opens the menu whatever is held and never reaches the
// device, offline (no echo) or online.
TEST_F(HotKeyTest, TheMenuKeyOpensTheMenuAndSendsNothing) {
    // The offline round has to come first, since GoOnline is not undone. It is the round in which
    // a sent byte would show up as echo on row 1.
    for (const bool online : {false, true}) {
        if (online) GoOnline();
        for (Modifiers mods : {kNone, kShift, kCtrl, kAlt, kCtrlAlt}) {
            EXPECT_TRUE(keys.KeyDown(vk::kApps, mods)) << "no character stage follows";
            Release(vk::kApps, mods);
            EXPECT_EQ(Calls(), std::vector<std::string>{"popup"});
        }
        EXPECT_EQ(Sent(), "");
        EXPECT_EQ(Row(1).substr(0, 4), "    ") << "nothing echoed";
    }
}

TEST_F(HotKeyTest, BellVolumeStepsWithinItsRange) {
    // A step is 5 and the result is held within 0 to 100: 3 - 5 stops at 0 and 100 + 5 stays 100.
    // The gauge has 20 places of 5 each, so 45 draws nine bars and eleven dashes.
    const struct {
        int32_t before;
        int vk;
        int32_t after;
        const char* gauge;
    } cases[] = {
        {50, vk::kOemComma, 45, "BELL volume:\r|||||||||-----------"},
        {50, vk::kOemPeriod, 55, "BELL volume:\r|||||||||||---------"},
        {0, vk::kOemComma, 0, "BELL volume:\r--------------------"},
        {100, vk::kOemPeriod, 100, "BELL volume:\r||||||||||||||||||||"},
        {3, vk::kOemComma, 0, "BELL volume:\r--------------------"},
    };
    // Through the session, which keeps the volume and the panel's countdown.
    session.SetWindow(&actions);
    WindowTick& window = SessionProbe::Window(session);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        window.SetBellVolume(c.before);
        term.text.BellCount = 0;
        actions.gauges.clear();
        session.Keys().KeyUp(c.vk, kAlt);
        EXPECT_EQ(window.BellVolume(), c.after);
        EXPECT_EQ(actions.gauges, std::vector<std::string>{c.gauge});
        // The panel's time and the bell are checked for every row, so a key press at either end of
        // the range still shows the panel for the full 3000 ms and rings once.
        EXPECT_EQ(window.BellPanelLeftMs(), 3000);
        EXPECT_EQ(term.text.BellCount.load(), 1);
    }
}

TEST_F(HotKeyTest, DoubleBufferingAndLampTestToggleWithTheirMessages) {
    // Buffering is on at the start, so the first release turns it off and the second restores it.
    // The application is told of both changes, besides the messages checked at the end.
    Release('1', kCtrl);
    EXPECT_FALSE(keys.DoubleBuffered);
    Release('1', kCtrl);
    EXPECT_TRUE(keys.DoubleBuffered);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"direct", "double buffered"}));
    // The lamp test is the session's window state.
    session.Keys().KeyUp('2', kCtrl);
    EXPECT_TRUE(SessionProbe::Window(session).LampTest());
    session.Keys().KeyUp('2', kCtrl);
    EXPECT_FALSE(SessionProbe::Window(session).LampTest());
    // One list holds the messages of both key objects, in the order the keys were released, so the
    // buffering pair comes before the lamp test pair.
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "\r      Double Buffering is OFF      \r",
                                 "\r      Double Buffering is ON      \r",
                                 "\r      lamp test is ON      \r",
                                 "\r      lamp test is OFF      \r",
                             }));
}

TEST_F(HotKeyTest, InfoBoxOfflineShowsTheFontOnly) {
    Release('8', kCtrl);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "\r      DejaVu Sans Mono      \r\r      (8 x 16)      \r");
    EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeyTest, InfoBoxOnlineShowsTheLinkTimes) {
    GoOnline();
    const Millis now = clock.Now();
    // Every stamp is set back from one reading of the clock, which does not move here, so the ages
    // are exact: 3600000 + 120000 + 5000 ms gives 1h 02m 05s.
    term.link.ConnectStamp = now - (3600000 + 2 * 60000 + 5000);
    term.link.RxStamp = now - 1500;
    term.link.TxStamp = now - 250;
    term.paste.PasteStart = now - 20000;
    // The paste time is last send minus start: 12345 ms shows as 12.3 seconds, one decimal place.
    // The ages above are cut to whole units, so 1500 ms reads "1 second".
    term.paste.PasteLastSend = term.paste.PasteStart + 12345;
    Release('8', kCtrl);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "\r      DejaVu Sans Mono      \r\r"
              "      (8 x 16)      \r"
              "\r      connected for 1h 02m 05s      \r"
              "      last RxD was 1 second ago      \r"
              "      last TxD was 250 ms ago      \r"
              "\r      last paste took 12.3 seconds      \r");

    host.messages.clear();
    term.paste.PasteStart = term.paste.PasteLastSend = 0;
    Release('8', kCtrl);
    EXPECT_NE(host.messages.at(0).find("last paste took 0.0 seconds"), std::string::npos);
    host.messages.clear();
    // The last send belongs to an earlier paste and lies 30000 ms before the new start. The
    // difference would be negative and has to show as 0.0, not as a wrapped huge number.
    term.paste.PasteLastSend = now - 30000;  // started but never sent yet
    term.paste.PasteStart = now;
    Release('8', kCtrl);
    EXPECT_NE(host.messages.at(0).find("last paste took 0.0 seconds"), std::string::npos);
}

TEST_F(HotKeyTest, ControlStringInputSendsTheParsedBytes) {
    GoOnline();
    actions.controlString = "/27[2J";
    Release('7', kAlt);
    EXPECT_EQ(actions.askedCaption, "Control String Input");
    EXPECT_EQ(actions.askedPrompt, "Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  translates to  /\r ");
    EXPECT_EQ(Sent(), "\x1b[2J");

    actions.controlString = "/0";
    Release('7', kAlt);
    EXPECT_EQ(Sent(), "\0"s) << "a NUL goes out as a byte";

    // The parsed bytes are cut to 255, the same limit the key tests find for KeyOutput.
    actions.controlString = std::string(300, 'x');
    Release('7', kAlt);
    EXPECT_EQ(Sent(), std::string(255, 'x'));

    // An empty optional stands for a cancelled prompt. It differs from a bad string, which also
    // sends nothing but leaves an error code.
    actions.controlString = std::nullopt;
    Release('7', kAlt);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(term.errors.ErrorCode.load(), 0) << "cancelled: no error";

    // The slash at the end has no digit after it, so the whole string is refused and the good
    // "abc" before it is not sent either.
    actions.controlString = "abc/";
    Release('7', kAlt);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(term.errors.Take(), kErrorMissingDigit);
}

TEST_F(HotKeyTest, ControlStringOfflineIsEchoed) {
    actions.controlString = "/27[2J";
    Release('7', kAlt);
    EXPECT_EQ(RowText(1), " esc\"[2J\"");
    actions.controlString = "/0x";
    term.text.SetCursor(1, 2);
    Release('7', kAlt);
    EXPECT_EQ(RowText(2), "x") << "from the key-up stage a NUL is not marked";
}

TEST_F(HotKeyTest, NonHotKeysDoNothing) {
    GoOnline();
    term.port = &port;
    // Only the key-up stage runs here. Alt+0 and Alt+Enter do send bytes on a whole key press, so
    // this also shows that the release adds nothing to them.
    for (int vkey : {int{'E'}, int{'0'}, int{'9'}, int{'Q'}, vk::kDown, vk::kReturn}) {
        Release(vkey, kAlt);
        Release(vkey, kCtrl);
    }
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(port.calls.empty());
    EXPECT_FALSE(term.pump.Held() || term.pump.ScrollUpRequested());
    EXPECT_EQ(term.pump.BreakElapsed(), -1);
}

TEST(ParseControlString, Cases) {
    const struct {
        const char* input;
        std::string bytes;
        bool error;
    } cases[] = {
        {"", "", false},
        {"plain text", "plain text", false},
        {"/27[2J", "\x1b[2J", false},
        {"a//b", "a/b", false},
        {"/13/10", "\r\n", false},
        {"/0", "\0"s, false},
        {"/255", "\xff", false},
        {"/300", ",", false},     // 300 mod 256 = 44
        {"/999", "\xe7", false},  // 999 mod 256 = 231
        {"/0659", "A9", false},   // only three digits belong to the code
        {"///65", "/A", false},
        {"/", "", true},
        {"/x", "", true},
        {"abc/", "", true},
        {"/65/", "", true},  // what came before is dropped too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // A new slot per case keeps the error of one string from being read as the result of the
        // next.
        ErrorSlot errors;
        // The text is read left to right: in "///65" the first two slashes give one "/", then
        // "/65" gives "A". In "/0659" the code ends after "065", so the 9 stays a plain character.
        EXPECT_EQ(ParseControlString(c.input, errors), c.bytes);
        EXPECT_EQ(errors.Take(), c.error ? kErrorMissingDigit : 0);
    }
}

TEST(FormatDuration, Cases) {
    constexpr uint64_t s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    // Values are cut down, never rounded up: 59999 ms is still "59 seconds". Smaller units get two
    // digits once a larger one stands before them, and the largest 64-bit value must pass without
    // overflowing.
    const struct {
        uint64_t ms;
        const char* text;
    } cases[] = {
        {0, "0 ms"},
        {999, "999 ms"},
        {1000, "1 second"},
        {1500, "1 second"},
        {2000, "2 seconds"},
        {m - 1, "59 seconds"},
        {m, "1m 00s"},
        {h - 1, "59m 59s"},
        {h, "1h 00m 00s"},
        {d - 1, "23h 59m 59s"},
        {d, "1 day, 00h 00m 00s"},
        {d + h + m + s, "1 day, 01h 01m 01s"},
        {2 * d, "2 days, 00h 00m 00s"},
        {400 * d + 5 * h, "400 days, 05h 00m 00s"},
        {UINT64_MAX, "213503982334 days, 14h 25m 51s"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace vx::test
