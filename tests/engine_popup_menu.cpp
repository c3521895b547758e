/*
 * Checks which popup menu items are shown, enabled or marked for a given terminal state, and what
 * text copying the view yields. Each menu test changes the fixture's terminal, then calls
 * PopupMenuRules again, because the returned state is a snapshot that does not follow later
 * changes. The copy test feeds escape sequences and compares the whole string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/terminal_fixture.h"
#include "terminal/popup_menu_model.h"

namespace vx {
namespace {

class PopupMenuTest : public test::TerminalTest {};

TEST_F(PopupMenuTest, ConnectionDecidesConnectDisconnectAndPasteSources) {
    PopupMenuState m = PopupMenuRules(term);
    EXPECT_TRUE(m.connectVisible);
    EXPECT_FALSE(m.disconnectVisible);
    EXPECT_FALSE(m.pasteSourcesEnabled);
    EXPECT_FALSE(m.diagnosticsChoicesEnabled);

    GoOnline();
    m = PopupMenuRules(term);
    EXPECT_FALSE(m.connectVisible);
    EXPECT_TRUE(m.disconnectVisible);
    EXPECT_TRUE(m.pasteSourcesEnabled);
    EXPECT_FALSE(m.diagnosticsChoicesEnabled);
}

// The XMODEM items: online, and not while a transfer is open.
TEST_F(PopupMenuTest, XmodemItemsWantTheLinkAndNoTransfer) {
    EXPECT_FALSE(PopupMenuRules(term).transfersEnabled);
    GoOnline();
    EXPECT_TRUE(PopupMenuRules(term).transfersEnabled);
    term.pump.Transfers.StartPlain(TransferKind::Receive);
    EXPECT_FALSE(PopupMenuRules(term).transfersEnabled);
}

TEST_F(PopupMenuTest, PasteAndLoggingSwapTheirPairs) {
    PopupMenuState m = PopupMenuRules(term);
    EXPECT_TRUE(m.pasteVisible && m.logToFileVisible);
    EXPECT_FALSE(m.cancelPasteVisible || m.stopLoggingVisible);

    // Sets the paste fields directly, with no paste engine running: position 4 lies inside the 11
    // bytes, so the paste counts as under way.
    term.paste.PasteText = "10 PRINT 1\r";
    term.paste.PasteSize = 11;
    term.paste.PastePos = 4;
    const auto logPath = std::filesystem::path(::testing::TempDir()) / "vx_popup_log.txt";
    ASSERT_TRUE(term.log.Open(logPath.string(), false));
    term.log.SetActive(true);
    m = PopupMenuRules(term);
    EXPECT_FALSE(m.pasteVisible || m.logToFileVisible);
    EXPECT_TRUE(m.cancelPasteVisible && m.stopLoggingVisible);
    // The log must be closed before the remove, since Windows refuses to delete an open file and
    // this overload of remove throws on failure.
    term.log.StopAndClose();
    std::filesystem::remove(logPath);
}

TEST_F(PopupMenuTest, RadioMarksFollowTheColourSettings) {
    EXPECT_EQ(PopupMenuRules(term).fontColourChecked, 7);
    term.text.DefaultFg = 3;
    term.text.BrightMode = 2;
    PopupMenuState m = PopupMenuRules(term);
    EXPECT_EQ(m.fontColourChecked, 3);
    EXPECT_EQ(m.brightModeChecked, 2);
    EXPECT_EQ(m.diagnosticsChecked, 1);
    // With SwapBW set, colour 7 is marked as entry 8; without it, the first check above got 7.
    term.SwapBW = true;
    term.text.DefaultFg = 7;
    EXPECT_EQ(PopupMenuRules(term).fontColourChecked, 8);
}

TEST_F(PopupMenuTest, CopyViewCutsTrailingBlanksAndJoinsRows) {
    EXPECT_EQ(CopyViewContent(term.text), std::string(23, '\n'));

    Feed("\x1b[3;1Habc   ");
    Feed("\x1b[5;1H\xb3 box \xc4");  // glyph bytes are kept as "?", which is not a blank
    Feed("\x1b[7;1Hx\x1b[7;3Hy   \x1b[7;40H \t");
    const std::string content = CopyViewContent(term.text);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 23);
    // Rows 3, 5 and 7 hold text, so 6 newlines come before "x y" and 17 after it, 23 in all for 24
    // rows. The unwritten column between x and y stays as a space, as only trailing blanks are
    // cut.
    EXPECT_EQ(content, "\n\nabc\n\n? box ?\n\nx y" + std::string(17, '\n'));
}

}  // namespace
}  // namespace vx
