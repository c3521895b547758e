// The session as the window and the replay tool use it: the connect command
// with its dialog, hot keys that reach the session's own commands, the
// shut-down order, and bytes moved without the I/O thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/session_probe.h"
#include "support/engine_serial_fixtures.h"
#include "input/key_codes.h"
#include "serial/connect_flow.h"
#include "serial/offline_port.h"
#include "serial/reconnect.h"
#include "session/session.h"
#include "terminal/receive_pump.h"

namespace vx::test {
namespace {

class DialogHost : public ScriptedHost {
public:
    bool ChooseConnection(Connection& choice) override {
        ++dialogs;
        if (!answer) return false;
        choice = *answer;
        return true;
    }
    std::string ClipboardText() override { return clipboard; }
    std::optional<Connection> answer;
    int dialogs = 0;
    std::string clipboard;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        SessionProbe::Term(session).link.CycleStamp = clock.Now();
        session.Ports().SetPathTest([this](const std::string& path) {
            lookedFor = path;
            return devicePresent;
        });
        session.Ports().SetIdentifier([this](const std::string&) { return deviceThere; });
        session.Ports().SetRoots({"/nonexistent/sys", "/nonexistent/dev"});
    }

    // The receive tick for ms, as the window's timer runs it.
    void Ticks(Millis ms) {
        for (Millis t = 0; t < ms; t += ReceivePump::kTickMs) {
            clock.Advance(ReceivePump::kTickMs);
            term.link.CycleStamp = clock.Now();  // no I/O thread here to keep it fresh
            session.Ticks().Receive();
            session.Ticks().Error();
        }
    }
    // What the I/O thread does when a read fails: offline, code posted,
    // the port closed.
    void LoseTheLink() {
        term.link.LinkState = kOffline;
        term.errors.Post(103, 5, 0, 0, 0, term.link.OnlinePortName());
        port.Close();
    }
    // Ctrl+Space brings the link up, then the board goes away for a while.
    void ConnectThenUnplug(Millis gone) {
        Key(vk::kSpace, {.ctrl = true}, ' ');
        ASSERT_TRUE(session.Link().Online());
        LoseTheLink();
        devicePresent = false;
        Ticks(gone);
        ASSERT_TRUE(session.Link().WaitingForPort());
    }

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
    Terminal& term = SessionProbe::Term(session);
    bool devicePresent = true;
    std::string lookedFor;
    // What the identity test finds at the path: a board with a serial number.
    PortIdentity deviceThere = Board("E6605838");

    static PortIdentity Board(std::string serial) {
        PortIdentity id;
        id.kind = PortIdentity::Kind::Usb;
        id.vendorId = "2e8a";
        id.productId = "000a";
        id.serial = std::move(serial);
        id.interface = "00";
        id.product = "Pico";
        return id;
    }
};

TEST_F(SessionTest, ConnectFromTheMenuOpensTheChosenPortAndStartsTheLinkAfresh) {
    host.answer = Connection{"/dev/ttyTEST", 115200, "7-E-2"};
    term.pump.SetHold(true);
    clock.Advance(5000);
    term.link.CycleStamp = clock.Now();
    session.Link().Connect(true);
    EXPECT_EQ(host.dialogs, 1);
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(port.openedPath, "/dev/ttyTEST");
    EXPECT_EQ(port.lastDefinition.find("baud=115200"), 0u) << port.lastDefinition;
    EXPECT_NE(port.lastDefinition.find("data=7"), std::string::npos) << port.lastDefinition;
    EXPECT_EQ(term.escapes.At(), term.link.ConnectStamp);
    EXPECT_FALSE(term.pump.Held());

    const int closesOnline = port.closes.load();
    session.Link().Disconnect();
    EXPECT_FALSE(session.Link().Online());
    EXPECT_EQ(port.closes.load(), closesOnline + 1);

    // Cancelled: nothing is opened.
    host.answer.reset();
    term.link.CycleStamp = clock.Now();  // no I/O thread here to keep it fresh
    session.Link().Connect(true);
    EXPECT_EQ(host.dialogs, 2);
    EXPECT_FALSE(session.Link().Online());
}

TEST_F(SessionTest, HotKeysReachTheSessionsCommands) {
    // Ctrl+Space offline opens the given connection without the dialog,
    // online it disconnects.
    session.Link().ConnectTo({"/dev/ttyQUICK", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(host.dialogs, 0);
    (void)session.Bytes().TakeSent();
    Key(vk::kSpace, {.ctrl = true}, ' ');
    EXPECT_FALSE(session.Link().Online());
    term.link.CycleStamp = clock.Now();
    Key(vk::kSpace, {.ctrl = true}, ' ');
    EXPECT_TRUE(session.Link().Online());
    EXPECT_EQ(port.openedPath, "/dev/ttyQUICK");

    // Alt+P pastes the clipboard through the session's paste.
    host.clipboard = "10 PRINT 1\n";
    Key('P', {.alt = true});
    EXPECT_TRUE(term.Pasting());
    Key('Z', {.alt = true});
    EXPECT_FALSE(term.Pasting());
}

TEST_F(SessionTest, ShutDownSavesWhileOfflineAndBeforeThePortCloses) {
    session.Link().ConnectTo({"/dev/ttyQUICK", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    const int closesOnline = port.closes.load();
    bool saved = false;
    session.ShutDown([&] {
        saved = true;
        EXPECT_FALSE(session.Link().Online());
        EXPECT_FALSE(term.log.LogActive());
        EXPECT_EQ(port.closes.load(), closesOnline);
        EXPECT_EQ(session.CaptureSettings("Terminal", 9).Last.port, "/dev/ttyQUICK");
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(port.closes.load(), closesOnline + 1);
}

// Closing the program, or the link on purpose, in the middle of a transfer
// tells the device to stop waiting, while the port is still open; the
// transfer and its request are over afterwards.
TEST_F(SessionTest, EndingDuringATransferSendsCanCanFirst) {
    struct Case {
        const char* what;
        bool started;   // the transfer tick took the request up
        bool shutDown;  // else DISCONNECT
    };
    for (const Case& c : {Case{"closing, receive running", true, true}, Case{"closing, announced only", false, true},
                          Case{"disconnect, receive running", true, false}}) {
        SCOPED_TRACE(c.what);
        term.link.CycleStamp = clock.Now();
        session.Link().ConnectTo({"/dev/ttyQUICK", 9600, "8-N-1", FlowControl::None});
        ASSERT_TRUE(session.Link().Online());
        (void)session.Bytes().TakeSent();
        term.pump.Transfers.Announce(TransferKind::Receive);
        if (c.started) session.Ticks().Transfer();
        std::string sentWhileOpen;
        const auto end = [&] {
            if (c.shutDown) {
                session.ShutDown([&] { sentWhileOpen = session.Bytes().TakeSent(); });
            } else {
                session.Link().Disconnect();
                sentWhileOpen = session.Bytes().TakeSent();
            }
        };
        end();
        // Queued before the port closed; the NAK still queued is dropped.
        EXPECT_EQ(sentWhileOpen, "\x18\x18");
        EXPECT_FALSE(term.pump.Transfers.Open());
        EXPECT_FALSE(session.Ticks().TransferWanted());
        EXPECT_TRUE(host.messages.empty());
    }
}

// A board reset or re-plugged: the link comes back by itself with the same
// settings, no box is shown, the status line says so, the screen stays.
TEST_F(SessionTest, ALostLinkIsReopenedWhenThePortComesBack) {
    const std::string byId = "/dev/serial/by-id/usb-Board-if00";
    session.Link().ConnectTo({byId, 115200, "7-E-1", FlowControl::RtsCts});
    ASSERT_TRUE(session.Link().Online());
    term.text.PutChar('Q');
    const int opens = port.Calls(FakePort::kOpen);

    LoseTheLink();
    devicePresent = false;
    Ticks(3000);
    EXPECT_FALSE(session.Link().Online());
    EXPECT_TRUE(session.Link().WaitingForPort());
    EXPECT_EQ(lookedFor, byId);  // the name chosen, whatever it points at
    EXPECT_EQ(term.link.WaitingFor, byId);
    EXPECT_EQ(term.link.LinkNote, "waiting for " + byId);
    EXPECT_EQ(term.link.LinkNoteDetail,
              "link lost: message 5\nwaiting for the same device: USB 2e8a:000a, serial E6605838, interface 00 (Pico)");
    EXPECT_TRUE(host.messages.empty()) << "no modal box while reconnecting";
    EXPECT_EQ(port.Calls(FakePort::kOpen), opens);

    devicePresent = true;
    Ticks(Reconnector::kSettleMs - ReceivePump::kTickMs);
    EXPECT_FALSE(session.Link().Online()) << "udev gets its moment";
    Ticks(Reconnector::kPollMs + 2 * ReceivePump::kTickMs);
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(port.openedPath, byId);
    EXPECT_EQ(port.applied.baud, 115200);
    EXPECT_EQ(port.applied.dataBits, 7);
    EXPECT_EQ(port.applied.parity, kParityEven);
    EXPECT_EQ(port.applied.flow, FlowControl::RtsCts);
    EXPECT_FALSE(session.Link().WaitingForPort());
    EXPECT_EQ(term.link.LinkNote, "reconnected " + byId);
    EXPECT_EQ(term.text.GridRow(1).substr(0, 1), "Q");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(SessionTest, RefusedReopensAreRetriedSilentlyAndShownInTheStatusLine) {
    session.Link().ConnectTo({"/dev/ttyACM0", 115200, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    LoseTheLink();
    port.script[FakePort::kOpen] = {2, 13, false};  // udev has not set the mode yet
    Ticks(1000);
    EXPECT_FALSE(session.Link().Online());
    EXPECT_EQ(term.link.LinkNote, "waiting for /dev/ttyACM0 (message 13)");
    Ticks(2500);
    EXPECT_TRUE(session.Link().Online());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.prompts.empty());
}

TEST_F(SessionTest, WhatStopsTheWaiting) {
    // Disconnecting on purpose never reconnects.
    session.Link().ConnectTo({"/dev/ttyACM0", 115200, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    session.Link().Disconnect();
    Ticks(3000);
    EXPECT_FALSE(session.Link().Online());
    EXPECT_FALSE(session.Link().WaitingForPort());

    // Ctrl+Space while waiting stops it, and the port coming back then opens nothing.
    ConnectThenUnplug(500);
    ASSERT_EQ(term.link.LinkNote.rfind("waiting for /dev/ttyACM0", 0), 0u) << term.link.LinkNote;
    Key(vk::kSpace, {.ctrl = true}, ' ');
    EXPECT_FALSE(session.Link().WaitingForPort());
    EXPECT_TRUE(term.link.WaitingFor.empty());
    EXPECT_EQ(term.link.LinkNote, "");
    devicePresent = true;
    Ticks(3000);
    EXPECT_FALSE(session.Link().Online());
    EXPECT_EQ(host.dialogs, 0);

    // CONNECT from the menu while waiting stops it and offers the dialog.
    ConnectThenUnplug(300);
    session.Link().Connect(true);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_FALSE(session.Link().WaitingForPort());
    EXPECT_EQ(term.link.LinkNote, "");
    devicePresent = true;
    Ticks(2000);
    EXPECT_FALSE(session.Link().Online());

    // Turned off while waiting.
    ConnectThenUnplug(300);
    session.Link().SetAutoReconnect(false);
    EXPECT_FALSE(session.Link().WaitingForPort());
    EXPECT_EQ(term.link.LinkNote, "");
    devicePresent = true;
    Ticks(3000);
    EXPECT_FALSE(session.Link().Online());
}

// Off, a lost link is reported in a box and stays offline, as before.
TEST_F(SessionTest, WithoutAutoReconnectALostLinkShowsItsMessage) {
    session.Link().SetAutoReconnect(false);
    session.Link().ConnectTo({"/dev/ttyACM0", 115200, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    LoseTheLink();
    Ticks(3000);
    EXPECT_FALSE(session.Link().Online());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Error reading data from serial port:"), std::string::npos);
    EXPECT_EQ(host.warningCaptions, std::vector<std::string>{"Vexilon - Error"});
}

// The command line (or Ctrl+Space) names a port that is not there yet: no
// error box, the terminal waits for it and opens it with the given settings.
TEST_F(SessionTest, AQuickReconnectToAMissingPortWaitsForIt) {
    devicePresent = false;
    session.Link().ConnectTo({"/dev/ttyUSB9", 9600, "8-N-2", FlowControl::XonXoff});
    EXPECT_FALSE(session.Link().Online());
    EXPECT_TRUE(session.Link().WaitingForPort());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(port.Calls(FakePort::kOpen), 0);
    Ticks(2000);
    devicePresent = true;
    Ticks(600);
    ASSERT_TRUE(session.Link().Online());
    EXPECT_EQ(port.openedPath, "/dev/ttyUSB9");
    EXPECT_EQ(port.applied.stopBits, 2);
    EXPECT_EQ(port.applied.flow, FlowControl::XonXoff);

    // Without auto reconnect the open is tried at once and reported.
    session.Link().Disconnect();
    session.Link().SetAutoReconnect(false);
    devicePresent = false;
    port.script[FakePort::kOpen] = {1, 2, false};
    term.link.CycleStamp = clock.Now();
    session.Link().ConnectTo({"/dev/ttyUSB9", 9600, "8-N-1", FlowControl::None});
    EXPECT_FALSE(session.Link().WaitingForPort());
    EXPECT_EQ(host.errors.size(), 1u);
}

// The path comes back with another board (or another program's pty) behind
// it: the terminal keeps waiting and says so; the board that went away opens
// when it is back.
TEST_F(SessionTest, ALostLinkIsTakenUpOnlyByTheDeviceThatWentAway) {
    const struct {
        const char* what;
        PortIdentity opened, stranger;
        bool comesBack;  // the first device at the path again opens
    } cases[] = {
        {"USB board", Board("E6605838"), Board("0BADC0DE"), true},
        {"bare pty", PortIdentity::OfKind(PortIdentity::Kind::PseudoTerminal),
         PortIdentity::OfKind(PortIdentity::Kind::PseudoTerminal), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.Link().Disconnect();
        deviceThere = c.opened;
        devicePresent = true;
        term.link.CycleStamp = clock.Now();
        session.Link().ConnectTo({"/dev/ttyACM0", 115200, "8-N-1", FlowControl::None});
        ASSERT_TRUE(session.Link().Online());
        const int opens = port.Calls(FakePort::kOpen);

        LoseTheLink();
        devicePresent = false;
        Ticks(500);
        devicePresent = true;
        deviceThere = c.stranger;
        Ticks(3000);
        EXPECT_FALSE(session.Link().Online());
        EXPECT_EQ(port.Calls(FakePort::kOpen), opens) << "nothing of the stranger's is opened";
        EXPECT_TRUE(session.Link().WaitingForPort());
        EXPECT_EQ(term.link.LinkNote, "waiting for /dev/ttyACM0: another device is there now");
        EXPECT_NE(term.link.LinkNoteDetail.find("CONNECT or Ctrl+Space opens whatever is there."), std::string::npos)
            << term.link.LinkNoteDetail;

        devicePresent = false;
        Ticks(300);
        EXPECT_EQ(term.link.LinkNote, "waiting for /dev/ttyACM0");
        devicePresent = true;
        deviceThere = c.opened;
        Ticks(1000);
        EXPECT_EQ(session.Link().Online(), c.comesBack);
        if (c.comesBack) {
            EXPECT_EQ(term.link.LinkNote, "reconnected /dev/ttyACM0");
        }
    }
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.messages.empty());
}

// A port named (command line, Ctrl+Space) that is not there: the note says
// so and lists what is there, looked at again while it waits.
// A sysfs tree of the test's own: Linux's port list (Windows lists the
// registry's ports, tested in engine_port_win32.cpp).
#ifndef _WIN32
TEST_F(SessionTest, AMissingPortsNoteListsThePortsThatAreThere) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / ("vexilon-session-ports-" + std::to_string(getpid()));
    fs::remove_all(root);
    const auto addTty = [&](const std::string& name) {
        fs::create_directories(root / "sys/devices/platform" / name);
        fs::create_directories(root / "sys/class/tty" / name);
        fs::create_directory_symlink(root / "sys/devices/platform" / name, root / "sys/class/tty" / name / "device");
        fs::create_directories(root / "dev");
        std::ofstream(root / "dev" / name) << "";
    };
    addTty("ttyS0");
    session.Ports().SetRoots({(root / "sys").string(), (root / "dev").string()});
    devicePresent = false;
    session.Link().ConnectTo({"/dev/ttyUSB9", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().WaitingForPort());
    const std::string dev = (root / "dev").string();
    EXPECT_EQ(term.link.LinkNote, "waiting for /dev/ttyUSB9 (not present; ports here: " + dev + "/ttyS0)");
    addTty("ttyACM0");
    Ticks(1100);
    EXPECT_EQ(term.link.LinkNote,
              "waiting for /dev/ttyUSB9 (not present; ports here: " + dev + "/ttyACM0, " + dev + "/ttyS0)");
    fs::remove_all(root);
    Ticks(1100);
    EXPECT_EQ(term.link.LinkNote, "waiting for /dev/ttyUSB9 (not present; no ports here)");
}
#endif

// A bare pty is never kept as the port to offer next time: its number goes
// to another program once it is closed.
TEST_F(SessionTest, APtyIsNotRememberedForTheNextRun) {
    session.Link().ConnectTo({"/dev/ttyACM0", 115200, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    session.Link().Disconnect();
    deviceThere = PortIdentity::OfKind(PortIdentity::Kind::PseudoTerminal);
    term.link.CycleStamp = clock.Now();
    session.Link().ConnectTo({"/dev/pts/7", 9600, "7-E-1", FlowControl::None});
    ASSERT_TRUE(session.Link().Online());
    const ConfigSettings saved = session.CaptureSettings("Terminal", 9);
    EXPECT_EQ(saved.Last.port, "/dev/ttyACM0");
    EXPECT_EQ(saved.Last.baud, 115200);
    EXPECT_EQ(saved.Last.format, "8-N-1");
}

TEST(SessionWithoutThreads, TakesWhatFitsAndAnswersTheDevice) {
    ManualClock clock;
    Host host;
    OfflinePort port;
    Session session(clock, host, port);
    SessionProbe::Term(session).link.LinkState = kOnline;

    const std::string ask = "AB\x1b[6n";
    EXPECT_EQ(session.Bytes().Receive({reinterpret_cast<const uint8_t*>(ask.data()), ask.size()}), ask.size());
    session.Bytes().DrainAll();
    EXPECT_EQ(SessionProbe::Term(session).text.GridRow(1).substr(0, 2), "AB");
    EXPECT_EQ(session.Bytes().TakeSent(), "\x1b[1;3R");
    EXPECT_EQ(session.Bytes().TakeSent(), "");

    // A full receive buffer takes nothing more until it is drained.
    const std::vector<uint8_t> flood(ByteRings::kRxSize + 100, 'x');
    const size_t taken = session.Bytes().Receive(flood);
    EXPECT_LT(taken, flood.size());
    EXPECT_EQ(session.Bytes().Receive(flood), 0u);
    session.Bytes().DrainAll();
    EXPECT_GT(session.Bytes().Receive(flood), 0u);
}

}  // namespace
}  // namespace vx::test
