#pragma once
// A session on the manual clock with a port whose calls are scripted, a
// host that answers the connect dialog, and a faked device at the path.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/engine_serial_fixtures.h"
#include "support/session_probe.h"
#include "input/key_codes.h"
#include "serial/port_identity.h"
#include "session/session.h"
#include "terminal/receive_pump.h"

namespace vx::test {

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
        SessionProbe::StampIoCycle(session, clock.Now());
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
            SessionProbe::StampIoCycle(session, clock.Now());  // no I/O thread here to keep it fresh
            session.Ticks().Receive();
            session.Ticks().Error();
        }
    }
    // What the I/O thread does when a read fails: offline, code posted,
    // the port closed.
    void LoseTheLink() {
        SessionProbe::GoOffline(session);
        SessionProbe::PostError(session, 103, 5, 0, 0, 0, session.Link().Status().OnlinePortName());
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

}  // namespace vx::test
