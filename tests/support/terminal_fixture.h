#pragma once
// A fresh session on a manual clock, with no device behind its port and a
// host that records what it was asked to show; tests reach its terminal.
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
    OfflinePort port;
    Session session{clock, host, port};
    Terminal& term = SessionProbe::Term(session);
};

}  // namespace vx::test
