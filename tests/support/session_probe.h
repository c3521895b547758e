#pragma once
// The tests' way inside a session: its terminal and its window tick, which
// front ends reach only through the session's facets.
#include <optional>

#include "session/session.h"
#include "terminal/terminal.h"

namespace vx::test {

class SessionProbe {
public:
    static Terminal& Term(Session& s) { return s.term_; }
    static WindowTick& Window(Session& s) { return s.windowTick_; }
    // A background open runs, or a cancelled one has not left yet.
    static bool Connecting(const Session& s) { return s.portDriver_.Opening(); }
    // When the tick before the next one came, as a loaded loop has it.
    static void SetLastTickCall(ReceivePump& pump, Millis at) { pump.lastTickCall_ = at; }
};

// The terminal's part of a receive tick, for tests that build a terminal
// without a session around it.
inline void TerminalTick(Terminal& term) {
    if (const std::optional<Millis> start = term.pump.StartTick()) term.pump.FinishTick(*start);
}

}  // namespace vx::test
