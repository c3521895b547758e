// The connect decisions: the busy refusal, what the dialog starts from and
// selects, the format menu, what OK hands back, and the Ctrl+OK wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "serial/connect_flow.h"

namespace vx {
namespace {

// Tests the decisions made before and around opening a serial port, without opening one.
// PlanConnect reads and changes a LinkStatus and an ErrorSlot, SelectOnOpen and the combo box and
// format helpers cover the dialog, and AcceptChoice turns the dialog's texts back into a
// connection. The wait for a port that goes away and returns runs on a ManualClock, so it takes no
// real time. Each test builds its own state, and kNow is the present from which ages and elapsed
// times are measured.
constexpr Millis kNow = 1000000;

// A connection as plain literals, so that table rows stay short and are compared field by field.
// The row {"", 0, "8-N-1"} stands for nothing remembered.
struct Remembered {
    const char* port;
    int32_t baud;
    const char* format;
};

// One row of the plan table. The test copies before into link.Last, compares choice with the
// returned plan, and compares after with link.Last once PlanConnect has run, because the call may
// change it.
struct PlanCase {
    const char* name;
    Remembered before;
    bool fromMenu;
    ConnectStep step;
    Remembered choice;  // what the dialog or the open gets
    Remembered after;   // what stays remembered
};

// A connection counts as remembered only when port and rate are both there. With half of the pair
// the format goes too: {"/dev/ttyACM0", 0, "7-E-2"} ends as {"", 0, "8-N-1"}, both in the plan and
// in link.Last.
TEST(ConnectFlow, PlanFromRememberedConnection) {
    const PlanCase cases[] = {
        {"first run, menu", {"", 0, "8-N-1"}, true, ConnectStep::ShowDialog, {"", 0, "8-N-1"}, {"", 0, "8-N-1"}},
        {"first run, hot key", {"", 0, "8-N-1"}, false, ConnectStep::ShowDialog, {"", 0, "8-N-1"}, {"", 0, "8-N-1"}},
        {"port without rate is forgotten",
         {"/dev/ttyACM0", 0, "7-E-2"},
         false,
         ConnectStep::ShowDialog,
         {"", 0, "8-N-1"},
         {"", 0, "8-N-1"}},
        {"rate without port is forgotten",
         {"", 9600, "7-E-2"},
         true,
         ConnectStep::ShowDialog,
         {"", 0, "8-N-1"},
         {"", 0, "8-N-1"}},
        {"remembered, menu",
         {"/dev/ttyACM0", 115200, "7-E-2"},
         true,
         ConnectStep::ShowDialog,
         {"/dev/ttyACM0", 115200, "7-E-2"},
         {"/dev/ttyACM0", 115200, "7-E-2"}},
        // Forgotten before the open: it comes back only if the open succeeds.
        {"remembered, hot key",
         {"/dev/ttyACM0", 115200, "7-E-2"},
         false,
         ConnectStep::OpenRemembered,
         {"/dev/ttyACM0", 115200, "7-E-2"},
         {"", 0, "8-N-1"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkStatus link;
        ErrorSlot errors;
        link.CycleStamp = kNow - 300;  // 300 ms old is not yet stuck
        link.Last.port = c.before.port;
        link.Last.baud = c.before.baud;
        link.Last.format = c.before.format;
        const ConnectPlan plan = PlanConnect(link, errors, kNow, c.fromMenu);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.choice.port, c.choice.port);
        EXPECT_EQ(plan.choice.baud, c.choice.baud);
        EXPECT_EQ(plan.choice.format, c.choice.format);
        EXPECT_EQ(link.Last.port, c.after.port);
        EXPECT_EQ(link.Last.baud, c.after.baud);
        EXPECT_EQ(link.Last.format, c.after.format);
        // Planning a dialog or an open must leave the error slot untouched in all these rows.
        EXPECT_EQ(errors.ErrorCode.load(), 0);
    }
}

// The menu and the hot key are refused alike, so the check for a stuck thread has to come before
// the two ways part and before anything remembered is forgotten.
TEST(ConnectFlow, StuckThreadRefusesWithBusyCode) {
    for (bool fromMenu : {true, false}) {
        LinkStatus link;
        ErrorSlot errors;
        // One millisecond past the limit: the plan table above uses an age of 300 and is let
        // through, 301 is refused.
        link.CycleStamp = kNow - 301;
        link.BusyFunction = kBusyWrite;
        link.TxBusy = true;
        link.Last.port = "/dev/ttyUSB0";
        link.Last.baud = 9600;
        const ConnectPlan plan = PlanConnect(link, errors, kNow, fromMenu);
        EXPECT_EQ(plan.step, ConnectStep::Refused);
        // The refusal is reported as code 10 with its details in ErrorData: slot 0 repeats
        // link.BusyFunction, and slot 2 is 1 while TxBusy is set.
        EXPECT_EQ(errors.ErrorCode.load(), 10);
        EXPECT_EQ(errors.ErrorData[0].load(), kBusyWrite);
        EXPECT_EQ(errors.ErrorData[1].load(), 0);
        EXPECT_EQ(errors.ErrorData[2].load(), 1);
        // Nothing else happens: the remembered connection stays.
        EXPECT_EQ(link.Last.port, "/dev/ttyUSB0");
        EXPECT_EQ(link.Last.baud, 9600);
    }
}

// Parity comes back as a number, N as 0, O as 1, E as 2 and anything else as -1, so "7-E-2" reads
// as 7, 2, 2.
TEST(ConnectFlow, ParseLineFormat) {
    struct Case {
        const char* format;
        int32_t dataBits, parity, stopBits;
    };
    const Case cases[] = {
        {"8-N-1", 8, 0, 1},  {"8-O-1", 8, 1, 1},  {"7-E-2", 7, 2, 2},
        {"8-X-1", 8, -1, 1}, {"8-n-1", 8, -1, 1},  // only the upper-case letters count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const LineFormat s = ParseLineFormat(c.format);
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.stopBits, c.stopBits);
    }
    // A format cut short by an edited configuration file is read without
    // running off its end and gives values no port accepts.
    const LineFormat s = ParseLineFormat("7");
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.parity, -1);
    // Only the sign is checked: a missing stop bit has to be negative, its exact value is left
    // open.
    EXPECT_LT(s.stopBits, 0);
}

// Builds a port list from paths alone. The second member of each entry stays empty, since the
// selection tests look only at the path.
std::vector<PortEntry> Ports(std::initializer_list<const char*> paths) {
    std::vector<PortEntry> out;
    for (const char* p : paths) out.push_back({p, {}});
    return out;
}

// The fallbacks are separate for each field. A port that is gone selects entry 0 and also resets
// the format, but keeps the rate: "/dev/ttyACM7" with 1152000 and "7-E-2" gives 0, "1152000" and
// "8-N-1". A rate not on offer, such as 14400, becomes 38400 while port and format stay.
TEST(ConnectFlow, SelectionOnOpening) {
    const auto ports = Ports({"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0"});
    struct Case {
        const char* name;
        Connection choice;
        int portIndex;
        const char* baud;
        const char* format;
    };
    const Case cases[] = {
        {"first run", {"", 0, "8-N-1"}, 0, "38400", "8-N-1"},
        {"remembered and present", {"/dev/ttyUSB0", 115200, "7-E-2"}, 2, "115200", "7-E-2"},
        {"remembered port gone", {"/dev/ttyACM7", 1152000, "7-E-2"}, 0, "1152000", "8-N-1"},
        {"rate not offered", {"/dev/ttyACM1", 14400, "8-O-1"}, 1, "38400", "8-O-1"},
        {"port compared exactly", {"/dev/ttyacm1", 300, "7-N-1"}, 0, "300", "8-N-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpeningSelection s = SelectOnOpen(ports, c.choice);
        EXPECT_EQ(s.portIndex, c.portIndex);
        // baudIndex is a place in kBaudRates, so the text found there is compared and the test
        // does not depend on the table's order.
        EXPECT_EQ(kBaudRates[static_cast<size_t>(s.baudIndex)], c.baud);
        EXPECT_EQ(s.format, c.format);
    }
    // The last equal entry wins.
    EXPECT_EQ(SelectOnOpen(Ports({"/dev/a", "/dev/b", "/dev/a"}), {"/dev/a", 9600, "8-N-1"}).portIndex, 2);
}

// An empty list still gets one row, so entry 0 can be selected. Its text must stay the one that
// AcceptChoice turns down further below.
TEST(ConnectFlow, PortListAndRefill) {
    const auto none = PortListEntries({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].path, "  - no ports found -  ");
    const auto some = PortListEntries({{"/dev/ttyACM0", "Pico"}});
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].path, "/dev/ttyACM0");
    EXPECT_EQ(some[0].product, "Pico");

    const auto ports = Ports({"/dev/ttyACM0", "/dev/ttyUSB0"});
    // After a refill the selection follows the path and not the old index; a path no longer listed
    // falls back to entry 0.
    EXPECT_EQ(ReselectAfterRefill(ports, "/dev/ttyUSB0"), 1);
    EXPECT_EQ(ReselectAfterRefill(ports, "/dev/ttyUSB9"), 0);
}

// Enter accepts the dialog in all the combinations tried. The arrows (38, 40) and Tab (9) are left
// to the box, and other keys are swallowed unless it is the port box in edit mode.
TEST(ConnectFlow, ComboBoxKeys) {
    struct Case {
        bool portBox, edit;
        int vk;
        ComboKey result;
    };
    const Case cases[] = {
        {true, false, 'A', ComboKey::Swallow},     {false, false, '5', ComboKey::Swallow},
        {false, true, 8, ComboKey::Swallow},  // "edit" frees only the port box
        {true, false, 27, ComboKey::Swallow},      {true, false, 36, ComboKey::Swallow},  // Escape, Home
        {true, false, 13, ComboKey::AcceptDialog}, {false, true, 13, ComboKey::AcceptDialog},
        {true, false, 38, ComboKey::Leave},        {false, false, 40, ComboKey::Leave},
        {true, false, 9, ComboKey::Leave},         {true, true, 'A', ComboKey::Leave},
        {true, true, 13, ComboKey::AcceptDialog},  // Enter after typing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.portBox << c.edit << " vk " << c.vk);
        EXPECT_EQ(ComboBoxKey(c.portBox, c.edit, c.vk), c.result);
    }
}

// Each item replaces one field and keeps the others: "8-N-1" with "7", "even", "2" goes through
// "7-N-1" and "7-E-1" to "7-E-2". "Reset" puts back all three fields, and the heading "Parity"
// changes nothing.
TEST(ConnectFlow, FormatMenuItems) {
    struct Case {
        const char* start;
        std::vector<const char*> items;
        const char* result;
    };
    const Case cases[] = {
        {"7-E-2", {"Reset", "odd"}, "8-O-1"},
        {"8-N-1", {"7", "even", "2"}, "7-E-2"},
        {"8-N-1", {"5", "none", "1"}, "5-N-1"},
        {"8-E-1", {"none"}, "8-N-1"},
        // A short format from an edited file is completed from 8-N-1.
        {"7", {"odd"}, "7-O-1"},
        {"", {"2"}, "8-N-2"},
        {"8-N-1", {"Parity"}, "8-N-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::string f = c.start;
        // The result of one item is the start of the next, as when the user opens the menu several
        // times.
        for (const char* item : c.items) f = ApplyFormatItem(f, item);
        EXPECT_EQ(f, c.result);
    }
}

// White space around port and rate is cut off, but a blank inside the rate spoils it. Whatever
// does not give a positive int32_t becomes 38400: "96 00", "-9600", "0" and 99999999999, which is
// too large. A plus sign is accepted.
TEST(ConnectFlow, AcceptChoice) {
    EXPECT_FALSE(AcceptChoice("  - no ports found -  ", "38400", "8-N-1"));
    struct Case {
        const char* port;
        const char* baud;
        const char* expectPort;
        int32_t expectBaud;
    };
    const Case cases[] = {
        {"/dev/ttyACM0", "115200", "/dev/ttyACM0", 115200},
        {" \t/dev/ttyUSB0\r\n", " 1152000 ", "/dev/ttyUSB0", 1152000},
        {"/dev/ttyS0", "fast", "/dev/ttyS0", 38400},
        {"/dev/ttyS0", "", "/dev/ttyS0", 38400},
        {"/dev/ttyS0", "96 00", "/dev/ttyS0", 38400},
        {"/dev/ttyS0", "99999999999", "/dev/ttyS0", 38400},
        {"/dev/ttyS0", "+9600", "/dev/ttyS0", 9600},
        {"/dev/ttyS0", "-9600", "/dev/ttyS0", 38400},
        {"/dev/ttyS0", "0", "/dev/ttyS0", 38400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port + std::string("|") + c.baud);
        const auto choice = AcceptChoice(c.port, c.baud, "7-O-2");
        // ASSERT and not EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->port, c.expectPort);
        EXPECT_EQ(choice->baud, c.expectBaud);
        EXPECT_EQ(choice->format, "7-O-2");
    }
}

// Records what the wait shows; the port's presence follows the clock.
class WaitRecorder final : public PortWaitWindow {
public:
    void ShowWaitPhase(Phase phase) override { phases.push_back(phase); }
    void ShowTimeLeft(std::string_view text) override { texts.emplace_back(text); }
    void ProcessEvents() override { ++events; }
    std::vector<Phase> phases;
    std::vector<std::string> texts;
    int events = 0;
};

// The number is padded to four digits, so the text keeps its width while the countdown runs.
TEST(ConnectFlow, TimeLeftText) {
    EXPECT_EQ(TimeLeftText(9999), "9999ms");
    EXPECT_EQ(TimeLeftText(42), "0042ms");
    EXPECT_EQ(TimeLeftText(1), "0001ms");
}

TEST(ConnectFlow, CtrlWaitPortStaysPresent) {
    ManualClock clock(kNow);
    WaitRecorder w;
    // Nothing in the test moves the clock, so all the time measured below is spent by the wait
    // itself.
    WaitForPortRecreated(
        clock, [] { return true; }, w);
    using P = PortWaitWindow::Phase;
    EXPECT_EQ(w.phases, (std::vector<P>{P::WaitGone, P::WaitBack}));
    // The maroon countdown runs to the deadline, the green phase ends at
    // once, then the final pause.
    EXPECT_EQ(clock.Now() - kNow, kPortWaitMs + 1 + kPortWaitSettleMs);
    ASSERT_FALSE(w.texts.empty());
    EXPECT_EQ(w.texts.front(), "9999ms");
    EXPECT_EQ(w.texts.back(), "0009ms");
    // From 9999 down to 9 in steps of 10 ms makes (9999 - 9) / 10 + 1 = 1000 texts, all of them
    // from the first phase.
    EXPECT_EQ(w.texts.size(), 1000u);
    EXPECT_EQ(w.events, 1000);  // the window keeps handling its events
}

TEST(ConnectFlow, CtrlWaitPortComesBack) {
    ManualClock clock(kNow);
    WaitRecorder w;
    // Gone at first, back 2 s later.
    WaitForPortRecreated(
        clock, [&] { return clock.Now() - kNow >= 2000; }, w);
    EXPECT_EQ(clock.Now() - kNow, 2000 + kPortWaitSettleMs);
    EXPECT_EQ(w.texts.front(), "9999ms");
    // The last text is shown at 1990 ms, 9999 - 1990 = 8009; at 2000 ms the port is there and the
    // countdown stops.
    EXPECT_EQ(w.texts.back(), "8009ms");

    // Gone after 500 ms, back 3 s later: one deadline for both phases.
    ManualClock clock2(kNow);
    WaitRecorder w2;
    WaitForPortRecreated(
        clock2,
        [&] {
            // Present, then gone from 500 ms, then present again from 3500 ms, so both phases have
            // to end through the port and not through the deadline.
            const Millis t = clock2.Now() - kNow;
            return t < 500 || t >= 3500;
        },
        w2);
    EXPECT_EQ(clock2.Now() - kNow, 3500 + kPortWaitSettleMs);
}

// The first phase ends at once and the second uses up the whole time. The final pause still
// follows, so the total equals that of a port that never goes away.
TEST(ConnectFlow, CtrlWaitPortNeverReturns) {
    ManualClock clock(kNow);
    WaitRecorder w;
    WaitForPortRecreated(
        clock, [] { return false; }, w);
    EXPECT_EQ(clock.Now() - kNow, kPortWaitMs + 1 + kPortWaitSettleMs);
}

}  // namespace
}  // namespace vx
