// The session as the window and the replay tool use it: the connect command
// with its dialog, hot keys that reach the session's own commands, the
// shut-down order, and bytes moved without the I/O thread.
#include <gtest/gtest.h>

#include "engine_serial_fixtures.h"
#include "input/key_codes.h"
#include "serial/connect_flow.h"
#include "serial/offline_port.h"
#include "session/session.h"

namespace vx::test {
namespace {

class DialogHost : public ScriptedHost {
public:
    bool ChooseConnection(DialogChoice& choice) override {
        ++dialogs;
        if (!answer) return false;
        choice = *answer;
        return true;
    }
    std::string ClipboardText() override { return clipboard; }
    std::optional<DialogChoice> answer;
    int dialogs = 0;
    std::string clipboard;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest() { session.Term().link.CycleStamp = clock.Now(); }

    // A key as the window delivers it: down, the character, up.
    void Key(int vk, Modifiers mods, std::optional<uint8_t> ch = std::nullopt) {
        KeyTranslator& keys = session.Keys();
        const bool consumed = keys.KeyDown(vk, mods);
        if (!consumed && ch) keys.KeyPress(*ch);
        keys.KeyUp(vk, mods);
    }

    ManualClock clock;
    DialogHost host;
    FakePort port;
    Session session{clock, host, port};
    Terminal& term = session.Term();
};

TEST_F(SessionTest, ConnectFromTheMenuOpensTheChosenPortAndStartsTheLinkAfresh) {
    host.answer = DialogChoice{"/dev/ttyTEST", 115200, "7-E-2"};
    term.pump.RxHold = true;
    clock.Advance(5000);
    term.link.CycleStamp = clock.Now();
    session.Connect(true);
    EXPECT_EQ(host.dialogs, 1);
    ASSERT_TRUE(session.Online());
    EXPECT_EQ(port.openedPath, "/dev/ttyTEST");
    EXPECT_EQ(port.lastDefinition.find("baud=115200"), 0u) << port.lastDefinition;
    EXPECT_NE(port.lastDefinition.find("data=7"), std::string::npos) << port.lastDefinition;
    EXPECT_EQ(term.vt.EscStamp, term.link.ConnectStamp);
    EXPECT_FALSE(term.pump.RxHold);

    const int closesOnline = port.closes.load();
    session.Disconnect();
    EXPECT_FALSE(session.Online());
    EXPECT_EQ(port.closes.load(), closesOnline + 1);

    // Cancelled: nothing is opened.
    host.answer.reset();
    term.link.CycleStamp = clock.Now();  // no I/O thread here to keep it fresh
    session.Connect(true);
    EXPECT_EQ(host.dialogs, 2);
    EXPECT_FALSE(session.Online());
}

TEST_F(SessionTest, HotKeysReachTheSessionsCommands) {
    // Ctrl+Space offline opens the given connection without the dialog,
    // online it disconnects.
    session.ConnectTo({"/dev/ttyQUICK", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Online());
    EXPECT_EQ(host.dialogs, 0);
    (void)session.TakeSent();
    Key(vk::kSpace, {.ctrl = true}, ' ');
    EXPECT_FALSE(session.Online());
    term.link.CycleStamp = clock.Now();
    Key(vk::kSpace, {.ctrl = true}, ' ');
    EXPECT_TRUE(session.Online());
    EXPECT_EQ(port.openedPath, "/dev/ttyQUICK");

    // Alt+P pastes the clipboard through the session's paste.
    host.clipboard = "10 PRINT 1\n";
    Key('P', {.alt = true});
    EXPECT_TRUE(term.Pasting());
    Key('Z', {.alt = true});
    EXPECT_FALSE(term.Pasting());
}

TEST_F(SessionTest, ShutDownSavesWhileOfflineAndBeforeThePortCloses) {
    session.ConnectTo({"/dev/ttyQUICK", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Online());
    const int closesOnline = port.closes.load();
    bool saved = false;
    session.ShutDown([&] {
        saved = true;
        EXPECT_FALSE(session.Online());
        EXPECT_FALSE(term.log.LogActive());
        EXPECT_EQ(port.closes.load(), closesOnline);
        EXPECT_EQ(session.CaptureSettings("Terminal", 9).LastPort, "/dev/ttyQUICK");
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(port.closes.load(), closesOnline + 1);
}

TEST(SessionWithoutThreads, TakesWhatFitsAndAnswersTheDevice) {
    ManualClock clock;
    Host host;
    OfflinePort port;
    Session session(clock, host, port);
    session.Term().link.LinkState = kOnline;

    const std::string ask = "AB\x1b[6n";
    EXPECT_EQ(session.Receive({reinterpret_cast<const uint8_t*>(ask.data()), ask.size()}), ask.size());
    session.DrainAll();
    EXPECT_EQ(session.Term().text.GridRow(1).substr(0, 2), "AB");
    EXPECT_EQ(session.TakeSent(), "\x1b[1;3R");
    EXPECT_EQ(session.TakeSent(), "");

    // A full receive buffer takes nothing more until it is drained.
    const std::vector<uint8_t> flood(ByteRings::kRxSize + 100, 'x');
    const size_t taken = session.Receive(flood);
    EXPECT_LT(taken, flood.size());
    EXPECT_EQ(session.Receive(flood), 0u);
    session.DrainAll();
    EXPECT_GT(session.Receive(flood), 0u);
}

}  // namespace
}  // namespace vx::test
