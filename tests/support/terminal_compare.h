/*
 * Walks two terminals in step through gtest checks: the rows, the surface cells and the history
 * first, then the scalar state, the pixels and the bytes queued for the device. That last step
 * empties both transmit rings, so a comparison changes the terminals it is given.
 */
#pragma once
// Compares everything a user or the device could tell apart in two terminals.
#include <gtest/gtest.h>

#include "terminal/terminal.h"

namespace vx::test {

inline std::string TakeSent(Terminal& t) {
    std::string s;
    uint8_t b;
    while (t.rings.TxGet(b)) s.push_back(static_cast<char>(b));
    return s;
}

// A failed ASSERT leaves only this function: the caller's test goes on, and the transmit rings are
// then not drained.
inline void ExpectSameTerminal(Terminal& a, Terminal& b) {
    for (int r = 1; r <= 24; ++r) {
        ASSERT_EQ(a.text.GridRow(r), b.text.GridRow(r)) << "row " << r;
        // GridRow counts rows from 1 and At from 0, so text row 24 goes with surface row 23.
        for (int c = 0; c < 80; ++c) ASSERT_EQ(a.surface.At(c, r - 1), b.surface.At(c, r - 1)) << c << "," << r;
    }
    // The sizes must match before the loop, which takes its bound from a alone but reads both
    // histories.
    ASSERT_EQ(a.history.Size(), b.history.Size());
    for (int i = 0; i < a.history.Size(); ++i) {
        TextSurface::Row ra{}, rb{};
        a.history.RowAt(i, ra);
        b.history.RowAt(i, rb);
        ASSERT_EQ(ra, rb) << "history row " << i;
    }
    EXPECT_EQ(a.text.CursorCol, b.text.CursorCol);
    EXPECT_EQ(a.text.CursorRow, b.text.CursorRow);
    EXPECT_EQ(a.text.ScrollTop, b.text.ScrollTop);
    EXPECT_EQ(a.text.ScrollBottom, b.text.ScrollBottom);
    EXPECT_EQ(a.text.FgIndex, b.text.FgIndex);
    EXPECT_EQ(a.text.BgIndex, b.text.BgIndex);
    EXPECT_EQ(a.text.TextStyle, b.text.TextStyle);
    EXPECT_EQ(a.text.DimText, b.text.DimText);
    EXPECT_EQ(a.text.ReverseVideo, b.text.ReverseVideo);
    EXPECT_EQ(a.text.InsertMode, b.text.InsertMode);
    EXPECT_EQ(a.text.CursorEnabled, b.text.CursorEnabled);
    EXPECT_EQ(a.text.LastChar, b.text.LastChar);
    EXPECT_EQ(a.text.BellCount.load(), b.text.BellCount.load());
    EXPECT_EQ(a.vt.EscActive, b.vt.EscActive);
    EXPECT_EQ(a.vt.MouseModes, b.vt.MouseModes);
    EXPECT_EQ(a.gfx.GfxActive, b.gfx.GfxActive);
    EXPECT_EQ(a.gfx.SkipLf, b.gfx.SkipLf);
    EXPECT_EQ(a.graphics.Visible, b.graphics.Visible);
    EXPECT_EQ(a.graphics.PenX, b.graphics.PenX);
    EXPECT_EQ(a.graphics.PenY, b.graphics.PenY);
    EXPECT_TRUE(a.graphics.Pixels() == b.graphics.Pixels());
    EXPECT_EQ(TakeSent(a), TakeSent(b));
}

}  // namespace vx::test
