#pragma once
// Compares everything a user or the device could tell apart in two
// terminals: their snapshots, and the bytes each sent.
#include <gtest/gtest.h>

#include "terminal/terminal.h"
#include "terminal/terminal_snapshot.h"

namespace vx::test {

inline std::string TakeSent(Terminal& t) {
    std::string s;
    uint8_t b;
    while (t.rings.TxGet(b)) s.push_back(static_cast<char>(b));
    return s;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += "\n  " + line;
    return s;
}

inline void ExpectSameTerminal(Terminal& a, Terminal& b) {
    const TerminalSnapshot sa = TakeSnapshot(a), sb = TakeSnapshot(b);
    EXPECT_TRUE(sa == sb) << "the terminals differ:" << JoinLines(SnapshotDifferences(sa, sb));
    EXPECT_EQ(TakeSent(a), TakeSent(b));
}

}  // namespace vx::test
