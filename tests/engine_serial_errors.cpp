// The deferred error messages: each text as shown, and the timer's take,
// empty, show order.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/engine_serial_fixtures.h"
#include "serial/deferred_errors.h"
#include "serial/link_state.h"

namespace vx {
namespace {

// Checks the wording built for each error code, and how a posted error gets from the shared slot
// into a message box. The text tests call ErrorText directly and compare whole strings, so a
// changed space or \r fails them. The timer test goes through ErrorSlot instead: Post fills it,
// ShowPendingError turns its contents into a text, and SlotCheckingHost inspects the same slot
// from inside the resulting ShowMessage call.
struct TextCase {
    int32_t code;
    // What the words mean depends on the code. For 9 they are needed width and height, then
    // available: {1200, 700, 1024, 600} reads "need: 1200 x 700", "have: 1024 x 600". For 10 they
    // are the function, the receive flag and the transmit flag, so {7, 0, 1, 0} gives "Serial
    // Transmit" and "Write Data". An empty {} is four zeros.
    std::array<int32_t, 4> data;
    const char* expected;
};

TEST(SerialErrors, TextsAsShown) {
    const TextCase cases[] = {
        {8, {}, "\r      Selected font size is too small      \r"},
        {9,
         {1200, 700, 1024, 600},
         "\r      Selected font size is too large      \r\r      need: 1200 x 700 pixels      \r"
         "      have: 1024 x 600 pixels      \r"},
        {10,
         {7, 0, 1, 0},
         "\r      Communications System (Serial Transmit) is Busy      \r\r      Waiting on function:  Write Data"
         "      \r      Please wait 30 seconds, then try again      \r"},
        {10,
         {6, 1, 0, 0},
         "\r      Communications System (Serial Receive) is Busy      \r\r      Waiting on function:  Read Data"
         "      \r      Please wait 30 seconds, then try again      \r"},
        {10,
         {0, 0, 0, 0},
         "\r      Communications System is Busy      \r\r      Waiting on function:  other"
         "      \r      Please wait 30 seconds, then try again      \r"},
        {10,
         {8, 1, 1, 0},  // both on: nobody named
         "\r      Communications System is Busy      \r\r      Waiting on function:  Check Rx Queue"
         "      \r      Please wait 30 seconds, then try again      \r"},
        {10,
         {1, 2, 0, 0},  // differing, neither 1
         "\r      Communications System is Busy      \r\r      Waiting on function:  Close Device"
         "      \r      Please wait 30 seconds, then try again      \r"},
        {11,
         {},
         "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r      Enter  //  if a single  /  "
         "character is required,      \r      otherwise there must be at least ONE decimal      \r      digit "
         "after each  /  character.  Any digits beyond      \r      the 3rd are treated as plain text.      \r"},
        {42, {1, -2, 3, 4}, "\r      An unknown error (42) has occured      \r      data : 1, -2, 3, 4      \r"},
        {6, {}, "\r      Failed to Append to existing Log File:      \r      C:\\log.txt      \r"},
        {7, {}, "\r      Could not create new Log File:      \r      C:\\log.txt      \r"},
        {1,
         {},
         "\r      Communications Error      \r\r      Failed to open serial port:      \r      /dev/ttyUSB1      \r"},
        {3,
         {},
         "\r      Communications Error      \r\r      Failed to configure serial port:      \r      /dev/ttyUSB1      \r"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Every row gets both names, so a text that picks the wrong one fails: codes 1 and 3 must
        // show the port, 6 and 7 the log path.
        EXPECT_EQ(ErrorText(c.code, c.data, "/dev/ttyUSB1", "C:\\log.txt"), c.expected);
    }
}

// The link failures say the connection was closed and on which port: the
// reading text for the receive side, the writing text for the transmit side.
TEST(SerialErrors, LinkFailuresNameThePortAndTheClose) {
    const std::string reading =
        "\r      Communications Error      \r\r      Error reading data from serial port:      \r      /dev/ttyACM0"
        "      \r\r      Connection has been Closed      \r";
    const std::string writing =
        "\r      Communications Error      \r\r      Error writing data to serial port:      \r      /dev/ttyACM0"
        "      \r\r      Connection has been Closed      \r";
    // The data word 5 must not appear in the text.
    for (int32_t code : {4, 101, 102, 103, 104}) EXPECT_EQ(ErrorText(code, {5, 0, 0, 0}, "/dev/ttyACM0", ""), reading);
    for (int32_t code : {5, 105, 106}) EXPECT_EQ(ErrorText(code, {5, 0, 0, 0}, "/dev/ttyACM0", ""), writing);
    // 107 is just past the transmit codes and must fall through to the generic text.
    EXPECT_NE(ErrorText(107, {5, 0, 0, 0}, "/dev/ttyACM0", "").find("unknown error (107)"), std::string::npos);
}

// Empties the slot before the box is up, so a posting made while it is
// open waits for a later tick.
class SlotCheckingHost : public test::ScriptedHost {
public:
    explicit SlotCheckingHost(ErrorSlot& slot) : slot_(slot) {}
    void ShowMessage(std::string_view text) override {
        // Looked at from inside the call, because after ShowPendingError returns the slot would be
        // empty in either order. The port name is already gone here, so the text must have been
        // built before the emptying.
        slotEmptyWhenShown = slot_.ErrorCode.load() == 0 && slot_.ErrorData[0].load() == 0 &&
                             slot_.ErrorData[3].load() == 0 && slot_.ErrorPortName[0] == '\0';
        ScriptedHost::ShowMessage(text);
    }
    // Starts false, so a box that never opens fails the check too.
    bool slotEmptyWhenShown = false;

private:
    // Must be the slot handed to ShowPendingError, and must outlive this host.
    ErrorSlot& slot_;
};

TEST(SerialErrors, TimerShowsTheLatestPostingOnce) {
    ErrorSlot slot;
    SlotCheckingHost host(slot);
    // With nothing posted, the call returns false and opens no box.
    EXPECT_FALSE(ShowPendingError(slot, host, "log.txt"));
    EXPECT_TRUE(host.messages.empty());

    slot.Post(9, 1, 2, 3, 4);
    slot.Post(103, 5, 0, 0, 0, "/dev/ttyS0");  // replaces the font message
    EXPECT_TRUE(ShowPendingError(slot, host, "log.txt"));
    ASSERT_EQ(host.messages.size(), 1u);
    // The log path differs from the one passed above, since a link failure does not show it.
    EXPECT_EQ(host.messages[0], ErrorText(103, {5, 0, 0, 0}, "/dev/ttyS0", ""));
    EXPECT_EQ(host.warningCaptions, std::vector<std::string>{"Vexilon - Error"});
    EXPECT_TRUE(host.slotEmptyWhenShown);

    // The first call consumed the posting, so the next tick must not repeat the box.
    EXPECT_FALSE(ShowPendingError(slot, host, "log.txt"));
    EXPECT_EQ(host.messages.size(), 1u);
}

}  // namespace
}  // namespace vx
