#pragma once
// Two fixtures on a manual clock with a host that records what it was asked
// to show: a terminal of its own, for tests of the terminal's parts, and a
// session with no device behind its port, for tests of the session, which
// reach its terminal only through the probe's named calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session_probe.h"
#include "common/clock.h"
#include "common/host.h"
#include "serial/offline_port.h"
#include "session/session.h"
#include "terminal/terminal.h"

namespace vx::test {

class RecordingHost : public Host {
public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

class TerminalTest : public ::testing::Test {
protected:
    TerminalTest() { term.link.CycleStamp = clock.Now(); }

    // Feeds bytes as the drain routes them, without a time budget.
    void Feed(std::string_view bytes) {
        for (char c : bytes) term.pump.Receive(static_cast<uint8_t>(c));
    }
    void GoOnline() { term.link.LinkState = kOnline; }

    // Everything queued for the device so far.
    std::string Sent() {
        std::string s;
        uint8_t b;
        while (term.rings.TxGet(b)) s.push_back(static_cast<char>(b));
        return s;
    }
    std::string Row(int row) const { return std::string(term.text.GridRow(row)); }
    // A row without its trailing blanks.
    std::string RowText(int row) const {
        std::string s = Row(row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    std::pair<int, int> Cursor() const { return {term.text.CursorCol, term.text.CursorRow}; }

    ManualClock clock;
    RecordingHost host;
    Terminal term{clock, host};
};

class OfflineSessionTest : public ::testing::Test {
protected:
    OfflineSessionTest() { SessionProbe::StampIoCycle(session, clock.Now()); }

    void Feed(std::string_view bytes) { SessionProbe::Feed(session, bytes); }
    void GoOnline() { SessionProbe::GoOnline(session); }
    // Everything queued for the device so far.
    std::string Sent() { return session.Bytes().TakeSent(); }
    std::string Row(int row) const { return std::string(session.Screen().Text().GridRow(row)); }
    // A row without its trailing blanks.
    std::string RowText(int row) const {
        std::string s = Row(row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    std::pair<int, int> Cursor() const {
        return {session.Screen().Text().CursorCol, session.Screen().Text().CursorRow};
    }
    TerminalSnapshot Snapshot() const { return SessionProbe::Snapshot(session); }

    ManualClock clock;
    RecordingHost host;
    OfflinePort port;
    Session session{clock, host, port};
};

}  // namespace vx::test
