/*
 * Feeds bytes to the graphics interpreter one at a time and checks what comes back as text, what
 * the layer holds afterwards and what is sent as a reply. A command runs from DLE to CR: a good
 * one is swallowed and carried out, a bad one is handed back unchanged with the layer untouched.
 * The expected pictures are made by calling the layer's own methods, so the tests cover parsing
 * and dispatch rather than the drawing. The number parser is also tested directly, for rounding
 * and range cases that are awkward to reach through commands.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "graphics/graphics_interpreter.h"
#include "graphics/graphics_layer.h"
#include "common/reply_channel.h"

namespace vx {
namespace {

// The values that numbers beyond the 32-bit range are held to.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

class FakeReplies : public ReplyChannel {
public:
    bool CanReply() const override { return canReply; }
    void Reply(std::string_view s) override { sent.emplace_back(s); }

    // Read at the time of each query, so a test can change it after the rig is built.
    bool canReply = true;
    std::vector<std::string> sent;
};

// The interpreter is built on the layer and the replies declared above it, so they must stay ahead
// of it: members are constructed in the order of declaration.
struct Rig {
    GraphicsLayer layer{640, 384};
    FakeReplies replies;
    GraphicsInterpreter gfx{layer, replies};

    // Feeds every byte and returns what was handed on as text.
    std::string Feed(std::string_view bytes) {
        std::string released;
        for (const char c : bytes) {
            // One byte can release none, itself, or a whole failed command at once. The bytes are
            // copied out before the next one is fed, so the test does not depend on how long the
            // returned range stays valid.
            for (const uint8_t b : gfx.FeedGraphicsByte(static_cast<uint8_t>(c)))
                released.push_back(static_cast<char>(b));
        }
        return released;
    }
};

// DLE is a literal of its own because a hex escape takes in every hex digit that follows: written
// as one literal with CLEAR, the C would become part of the escape.
std::string Command(std::string_view body) { return "\x10" + std::string(body) + "\r"; }

void ExpectSameLayer(const GraphicsLayer& actual, const GraphicsLayer& expected, const std::string& what) {
    // The comparison is reduced to a bool so that a failure does not print every pixel of both
    // layers.
    EXPECT_EQ(actual.Pixels() == expected.Pixels(), true) << what << ": pixels differ";
    EXPECT_EQ(actual.InkColour, expected.InkColour) << what;
    EXPECT_EQ(actual.InkWidth, expected.InkWidth) << what;
    EXPECT_EQ(actual.PenX, expected.PenX) << what;
    EXPECT_EQ(actual.PenY, expected.PenY) << what;
}

// Each command runs on a layer prepared with a few marks, and must leave
// it exactly as the direct calls do.
TEST(GraphicsInterpreterCommands, RunTheirPrimitivesAndReleaseNothing) {
    struct Case {
        std::string sent;
        std::function<void(GraphicsLayer&)> expected;
    };
    // The cases cover the freedom in the syntax: words or initials in either case, runs of spaces,
    // tabs, commas and semicolons as one separator, a sign directly after the word, and surplus
    // parameters ignored. Colours are limited to 0 to 255, so 999 and -1 become 255 and 0, while
    // the width -3 is passed on as it is. A DLE inside a command does not start a new one.
    const Case cases[] = {
        {Command("CLEAR 0 0 100 100") + "\n", [](GraphicsLayer& g) { g.ClearGraphicsRect(0, 0, 100, 100); }},
        {Command("clear,0,0;100 100"), [](GraphicsLayer& g) { g.ClearGraphicsRect(0, 0, 100, 100); }},
        {Command("C 0 0 100 100"), [](GraphicsLayer& g) { g.ClearGraphicsRect(0, 0, 100, 100); }},
        {Command("  ,;Clear\t\t5;;6 ,7 8,, "), [](GraphicsLayer& g) { g.ClearGraphicsRect(5, 6, 7, 8); }},
        {Command("M-10,-20"), [](GraphicsLayer& g) { g.MoveTo(-10, -20); }},
        {Command("m+5 -6"), [](GraphicsLayer& g) { g.MoveTo(5, -6); }},
        {Command("MOVETO-3 4"), [](GraphicsLayer& g) { g.MoveTo(-3, 4); }},
        {Command("PLOT 12.9 +3.7"), [](GraphicsLayer& g) { g.PlotPixel(12, 3); }},
        {Command("PLOT 12.9 -3.7"), [](GraphicsLayer& g) { g.PlotPixel(12, -3); }},
        {Command("p 1e2 2.5E1"), [](GraphicsLayer& g) { g.PlotPixel(100, 25); }},
        {Command("LINE 1 2 3 4 5"), [](GraphicsLayer& g) { g.DrawLine(1, 2, 3, 4); }},
        {Command("l 300 10 20 200"), [](GraphicsLayer& g) { g.DrawLine(300, 10, 20, 200); }},
        {Command("INK 255 255 0 2"), [](GraphicsLayer& g) { g.SetInk(255, 255, 0, 2); }},
        {Command("Ink 999 -1 7 -3"), [](GraphicsLayer& g) { g.SetInk(255, 0, 7, -3); }},
        {Command("ARC 10 10 200 150 0 90"), [](GraphicsLayer& g) { g.DrawArc(10, 10, 200, 150, 0, 90); }},
        {Command("a 10 10 200 150 270 45 99"), [](GraphicsLayer& g) { g.DrawArc(10, 10, 200, 150, 270, 45); }},
        {Command("FILL 400 300"), [](GraphicsLayer& g) { g.FillFrom(400, 300); }},
        {Command("f 60 60"), [](GraphicsLayer& g) { g.FillFrom(60, 60); }},
        {Command("DRAWTO 500 20"), [](GraphicsLayer& g) { g.DrawTo(500, 20); }},
        {Command("D 500 20"), [](GraphicsLayer& g) { g.DrawTo(500, 20); }},
        {Command("SCROLL 0 0 200 200 5 -7"), [](GraphicsLayer& g) { g.ScrollGraphicsRect(0, 0, 200, 200, 5, -7); }},
        {Command("s 0,0,200,200,-5,7"), [](GraphicsLayer& g) { g.ScrollGraphicsRect(0, 0, 200, 200, -5, 7); }},
        {Command("PLOT 1e20 -1e20"), [](GraphicsLayer& g) { g.PlotPixel(kMax, kMin); }},
        {Command("P 1\x10 1"), [](GraphicsLayer& g) { g.PlotPixel(1, 1); }},
    };
    for (const Case& c : cases) {
        Rig rig;
        GraphicsLayer expected(640, 384);
        // Both layers get the same marks, so that clearing, scrolling and filling have something
        // to change. The pen is moved off the origin to give DRAWTO a start that would show if it
        // were lost.
        for (GraphicsLayer* g : {&rig.layer, &expected}) {
            g->SetInk(0, 255, 0, 1);
            g->DrawLine(0, 50, 640, 50);
            g->DrawLine(50, 0, 50, 384);
            g->SetInk(255, 0, 0, 1);
            g->MoveTo(30, 40);
        }
        c.expected(expected);
        EXPECT_EQ(rig.Feed(c.sent), "") << c.sent;
        ExpectSameLayer(rig.layer, expected, c.sent);
        // Drawing directly on the layer does not show it, as the malformed cases below confirm, so
        // this flag was set by the command.
        EXPECT_TRUE(rig.layer.Visible) << c.sent;
        EXPECT_FALSE(rig.gfx.GfxActive);
        EXPECT_TRUE(rig.gfx.GfxBuffer().empty());
        EXPECT_TRUE(rig.replies.sent.empty());
    }
}

TEST(GraphicsInterpreterCommands, MalformedCommandsComeBackAsTextAndChangeNothing) {
    // Parameters are checked before anything is drawn: INK with one bad number must not set the
    // colours that were readable.
    const std::string cases[] = {
        Command("M10,20"),         // M10 is not a command word
        Command("LINE 1 2 3"),     // too few parameters
        Command(""),               // nothing at all
        Command(" ,; "),           // only separators
        Command("FOO 1 2"),        // unknown word
        Command("X 1 2"),          // unknown initial
        Command("LINES 1 2 3 4"),  // words match whole
        Command("INK 1 2 x 4"),    // not a number
        Command("PLOT 1.2.3 4"),   // not a number
        Command("PLOT 1e 4"),      // exponent without digits
        Command("PLOT inf 4"),     // only decimal numbers
        Command("M-10"),           // no separator: the whole text is the word
        Command("-5 6"),           // a sign first leaves an empty word
        Command("?-1"),            // likewise a single word
        Command("CLEAR 0 0 100"),  // too few parameters
    };
    for (const std::string& sent : cases) {
        Rig rig;
        rig.layer.SetInk(0, 0, 255, 3);
        rig.layer.DrawLine(5, 5, 100, 60);
        rig.layer.MoveTo(8, 9);
        // A full copy taken after the preparation, so ink, pen and pixels can all be compared with
        // their state before the command.
        const GraphicsLayer before = rig.layer;
        // The DLE and the CR come back too, in their places.
        EXPECT_EQ(rig.Feed(sent), sent);
        ExpectSameLayer(rig.layer, before, sent);
        EXPECT_FALSE(rig.layer.Visible) << sent;
        EXPECT_FALSE(rig.gfx.GfxActive);
        // Only a command that was carried out swallows the LF after it; here a following LF must
        // stay in the text.
        EXPECT_FALSE(rig.gfx.SkipLf);
    }
}

TEST(GraphicsInterpreterSizeQuery, RepliesWithTheLayerSizeOnlyWhenAllowed) {
    struct Case {
        int width, height;
        bool canReply;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {640, 384, true, {"640, 384\r"}},
        {720, 432, true, {"720, 432\r"}},
        {640, 384, false, {}},
    };
    for (const Case& c : cases) {
        // Parameters after the question mark are ignored, and the LF is swallowed as after a
        // drawing command.
        for (const std::string& query : {Command("?"), Command(" ? 1 2 3"), Command("?") + "\n"}) {
            Rig rig;
            rig.layer.Resize(c.width, c.height);
            rig.replies.canReply = c.canReply;
            // Taken after the resize, which may itself change the pixels.
            const std::vector<Rgb> before = rig.layer.Pixels();
            // The query is consumed even when no reply is allowed; otherwise it would turn up as
            // text.
            EXPECT_EQ(rig.Feed(query), "");
            EXPECT_EQ(rig.replies.sent, c.sent);
            EXPECT_TRUE(rig.layer.Pixels() == before);
            EXPECT_TRUE(rig.layer.Visible);
        }
    }
}

TEST(GraphicsInterpreterStream, TextAroundCommandsPassesThrough) {
    struct Case {
        std::string sent;
        std::string released;
    };
    // Dropping LFs ends at the first other byte: after a command, "\n\nx\n" loses the first two
    // LFs and keeps the last. A second command in between starts the dropping afresh.
    const Case cases[] = {
        {"abc" + Command("P 1 1") + "def", "abcdef"},
        {Command("P 1 1") + "\n\nx\n", "x\n"},  // LFs after a command are dropped
        {Command("P 1 1") + "\r\n", "\r\n"},    // only LFs, and only straight after
        {Command("P 1 1") + Command("P 2 2") + "\ny", "y"},
        {Command("M10,20") + "\n", Command("M10,20") + "\n"},  // a failed command keeps its LF
        {"\n\n", "\n\n"},
        {"\x10\r", "\x10\r"},
        {"tab\there\x1b[1m", "tab\there\x1b[1m"},
    };
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_EQ(rig.Feed(c.sent), c.released) << c.sent;
    }
    Rig rig;
    rig.Feed("abc" + Command("P 1 1"));
    // No INK was sent, so this also fixes red as the ink of a new layer.
    EXPECT_EQ(rig.layer.Pixel(1, 1), MakeRgb(255, 0, 0));
}

TEST(GraphicsInterpreterStream, CollectsUntilCrAndHoldsTheBuffer) {
    Rig rig;
    EXPECT_EQ(rig.Feed("\x10PLOT 3"), "");
    EXPECT_TRUE(rig.gfx.GfxActive);
    const std::span<const uint8_t> held = rig.gfx.GfxBuffer();
    // The held bytes include the DLE, since all of them must be released if the command fails
    // later.
    EXPECT_EQ(std::string(held.begin(), held.end()), "\x10PLOT 3");
    // The rest arrives in a separate call, so the command has to survive between calls.
    EXPECT_EQ(rig.Feed(" 4\r"), "");
    EXPECT_EQ(rig.layer.Pixel(3, 4), MakeRgb(255, 0, 0));
    EXPECT_TRUE(rig.gfx.SkipLf);
}

TEST(GraphicsInterpreterStream, CommandsAreAtMost250Bytes) {
    // Exactly 250 bytes, DLE and CR included: executed.
    {
        Rig rig;
        std::string body = "P 5 6";
        // The body grows to 248 bytes, 5 of text and 243 spaces; DLE and CR make it 250. Trailing
        // spaces are only separators, so the command stays valid.
        body.append(250 - 2 - body.size(), ' ');
        const std::string sent = Command(body);
        ASSERT_EQ(sent.size(), 250u);
        EXPECT_EQ(rig.Feed(sent), "");
        EXPECT_EQ(rig.layer.Pixel(5, 6), MakeRgb(255, 0, 0));
    }
    // DLE and 250 more bytes: fails on the last one, releasing all 251.
    for (const char last : {'x', '\r'}) {
        Rig rig;
        std::string sent = "\x10P 5 6";
        // Here the text after DLE is 5 bytes and 244 spaces, which gives 250 bytes in all and
        // still no CR.
        sent.append(250 - (sent.size() - 1) - 1, ' ');
        EXPECT_EQ(rig.Feed(sent), "");
        EXPECT_TRUE(rig.gfx.GfxActive);
        sent.push_back(last);
        ASSERT_EQ(sent.size(), 251u);
        // The limit is applied before the end of the command is recognised: even a CR as byte 251
        // releases everything instead of running the command.
        EXPECT_EQ(rig.Feed(std::string(1, last)), sent);
        EXPECT_FALSE(rig.gfx.GfxActive);
        EXPECT_EQ(rig.layer.Pixel(5, 6), 0u);
        // After the overflow the interpreter is back to passing text through at once.
        EXPECT_EQ(rig.Feed("z"), "z");
    }
}

TEST(GraphicsNumber, RealsAreTruncatedTowardZeroAndSaturated) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // The exponent is applied before the fraction is cut off: 25e-1 is 2.5 and gives 2, -123.456e2
    // is -12345.6 and gives -12345. Going through a double would round 2.9999999999999999999999 up
    // to 3. Exponents too large for an integer must still saturate, or give 0 when negative or
    // when the digits are zero. The whole text has to be a number, so "1 " is refused.
    const Case cases[] = {
        {"0", 0},
        {"12.9", 12},
        {"-3.7", -3},
        {"+4", 4},
        {"-0.9", 0},
        {".5", 0},
        {"5.", 5},
        {"1e3", 1000},
        {"1.5E+2", 150},
        {"25e-1", 2},
        {"-123.456e2", -12345},
        {"0.000000000000000000000000029e27", 29},
        {"2.9999999999999999999999", 2},
        {"00000000000000000012", 12},
        {"2147483647", kMax},
        {"2147483647.99", kMax},
        {"2147483648", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"3000000000", kMax},
        {"-1e20", kMin},
        {"1e999999999999", kMax},
        {"1e-999999999999", 0},
        {"0e999999999", 0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+.", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"1 ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1,5", std::nullopt},
    };
    // Comparing optionals keeps "not a number" apart from a valid 0.
    for (const Case& c : cases) EXPECT_EQ(ParseGraphicsNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vx
