// The text layer's log on a device that takes nothing (Linux's /dev/full).
#include <string>

#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

class TextLayerLogTest : public TerminalTest {};

TEST_F(TextLayerLogTest, FailingLogTurnsItselfOff) {
    ASSERT_TRUE(term.log.Open("/dev/full", true));
    term.log.SetActive(true);
    Feed(std::string(5000, 'x') + "\r");
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(RowText(1).size(), 80u);  // the characters were still shown
}

}  // namespace
}  // namespace vx::test
