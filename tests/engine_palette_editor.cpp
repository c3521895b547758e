/*
 * The palette editor's model is tested without a window: picking entries, changing the red, green
 * and blue spin values, resetting, and ending with save or cancel. The spin values belong to the
 * selected entry, so selecting loads them and changing one recolours that entry. Edits stay in the
 * model; the live palette gets them through CommitEditorPalette after a save. Resets take their
 * random bytes from a counting source, which makes the order of use visible in the colours.
 */
#include <gtest/gtest.h>

#include "graphics/palette_editor_model.h"

namespace vx {
namespace {

using C = PaletteEditorModel::Channel;

// Red is the lowest byte, so Colour(10, 0, 128) is 0x80000A, the reverse of the usual RRGGBB
// reading.
constexpr ColourNumber Colour(int r, int g, int b) { return static_cast<ColourNumber>(r + 256 * g + 65536 * b); }

// Hands out 0, 1, 2, ... so the order of use shows in the colours.
RandomByteSource Counter() {
    // The count lives in the returned lambda, so each call to Counter gives a source that begins
    // at 0 again.
    return [n = 0]() mutable { return n++; };
}

// The caption turns black when the whole-number luminance is above 127. Green weighs about 0.715:
// 178 gives 127.3 and stays white, 179 gives about 128 and turns black. Full red and blue together
// reach only about 73.
TEST(PaletteEditorRules, CaptionColourFollowsLuminance) {
    struct Case {
        ColourNumber colour;
        bool black;
    };
    for (const Case& c : {
             Case{Colour(255, 255, 0), true},
             Case{Colour(0, 0, 255), false},
             Case{Colour(127, 127, 127), false},  // luminance 127: not above
             Case{Colour(128, 128, 128), true},
             Case{Colour(0, 178, 0), false},  // 127.3 rounds down
             Case{Colour(0, 179, 0), true},
             Case{Colour(255, 0, 255), false},
         }) {
        EXPECT_EQ(CaptionIsBlack(c.colour), c.black) << std::hex << c.colour;
    }
    EXPECT_EQ(CaptionColour(Colour(255, 255, 255)), MakeRgb(0, 0, 0));
    EXPECT_EQ(CaptionColour(0), MakeRgb(255, 255, 255));
}

// An entry's caption font tells its history: bold while selected, plain once deselected, and the
// window's own font if it has not been selected yet.
TEST(PaletteEditor, OpensOnEntryZeroWithTheWindowFontElsewhere) {
    Palette live;
    PaletteEditorModel ed(live, false);
    EXPECT_EQ(ed.SelectedEntry, 0);
    EXPECT_EQ(ed.EditorDefaults, Palette::Defaults());
    EXPECT_EQ(ed.CaptionFont(0), EditorCaptionFont::Bold12);
    EXPECT_EQ(ed.CaptionFont(9), EditorCaptionFont::WindowDefault);
    EXPECT_EQ((std::array{ed.Spin(C::kRed), ed.Spin(C::kGreen), ed.Spin(C::kBlue)}), (std::array{0, 0, 0}));

    ed.PALnClick(3);
    EXPECT_EQ(ed.CaptionFont(3), EditorCaptionFont::Bold12);
    EXPECT_EQ(ed.CaptionFont(0), EditorCaptionFont::Plain10);
    EXPECT_EQ((std::array{ed.Spin(C::kRed), ed.Spin(C::kGreen), ed.Spin(C::kBlue)}), (std::array{128, 128, 0}));
}

// Selecting entry 14 loads new spin values while entry 1 was the one being edited. If that loading
// counted as an edit of entry 1, its blue of 200 would be lost.
TEST(PaletteEditor, SelectingAnotherEntryDoesNotWriteIntoTheOldOne) {
    Palette live;
    PaletteEditorModel ed(live, false);
    ed.PALnClick(1);
    ed.SetSpin(C::kBlue, 200);
    EXPECT_EQ(ed.LabelColour(1), Colour(128, 0, 200));
    ed.PALnClick(14);
    EXPECT_EQ(ed.LabelColour(1), Colour(128, 0, 200));
    EXPECT_EQ(ed.LabelColour(14), Palette::Defaults()[14]);
    ed.SetSpin(C::kRed, 300);  // held to the spin box's range
    EXPECT_EQ(ed.LabelColour(14), Colour(255, 255, 255));
}

// The flag must match the state of the live palette, both on opening and on commit. The model
// swaps entries 0 and 15 back, so black is edited as entry 0, and the commit swaps them again;
// entry 4 passes through unswapped.
TEST(PaletteEditor, SwapIsUndoneForEditingAndRestoredOnSave) {
    Palette live;
    live.InvertBlackWhite();  // "swap B/W" in force
    PaletteEditorModel ed(live, true);
    EXPECT_EQ(ed.LabelColour(0), 0u);
    EXPECT_EQ(ed.LabelColour(15), 0xFFFFFFu);
    EXPECT_EQ(ed.LabelCaptionColour(0), MakeRgb(255, 255, 255));

    ed.PALnClick(4);
    ed.SetSpin(C::kRed, 10);
    ed.Save();
    ASSERT_EQ(ed.Result(), EditorResult::Save);
    CommitEditorPalette(ed, live, true);
    EXPECT_EQ(live.Get(0), 0xFFFFFFu);
    EXPECT_EQ(live.Get(15), 0u);
    EXPECT_EQ(live.Get(4), Colour(10, 0, 128));
}

TEST(PaletteEditor, CancelKeepsTheEditedPaletteAsOpened) {
    Palette live;
    PaletteEditorModel ed(live, false);
    ed.PALnClick(7);
    ed.SetSpin(C::kGreen, 1);
    ed.Cancel();
    EXPECT_EQ(ed.Result(), EditorResult::Cancel);
    // The green value set on entry 7 must be gone, so the whole palette equals the defaults it was
    // opened with.
    EXPECT_EQ(ed.EditorPalette, Palette::Defaults());
}

TEST(PaletteEditor, ResetOneTouchesOnlyTheSelectedEntry) {
    Palette live;
    live.Set(2, 0x123456);
    live.Set(3, 0x654321);
    PaletteEditorModel ed(live, false);
    ed.PALnClick(2);
    ed.ResetOne(false, Counter());
    EXPECT_EQ(ed.LabelColour(2), Palette::Defaults()[2]);
    EXPECT_EQ(ed.LabelColour(3), 0x654321u);

    // The three bytes become red, green and blue in that order, and the spin values must follow
    // the new colour.
    ed.ResetOne(true, Counter());
    EXPECT_EQ(ed.LabelColour(2), Colour(0, 1, 2));
    EXPECT_EQ((std::array{ed.Spin(C::kRed), ed.Spin(C::kGreen), ed.Spin(C::kBlue)}), (std::array{0, 1, 2}));
}

TEST(PaletteEditor, ResetAllStartsAfterTheSelectionAndEndsOnIt) {
    Palette live;
    PaletteEditorModel ed(live, false);
    ed.PALnClick(5);
    ed.ResetAll(true, Counter());
    // Entries 6..15 then 0..5 take three values each, in that order.
    for (int step = 0; step < 16; ++step) {
        // The last step gives (6 + 15) % 16 = 5, so the selected entry is filled last, with 45, 46
        // and 47.
        const int entry = (6 + step) % 16;
        EXPECT_EQ(ed.LabelColour(entry), Colour(3 * step, 3 * step + 1, 3 * step + 2)) << entry;
    }
    EXPECT_EQ(ed.SelectedEntry, 5);
    EXPECT_EQ((std::array{ed.Spin(C::kRed), ed.Spin(C::kGreen), ed.Spin(C::kBlue)}), (std::array{45, 46, 47}));
    EXPECT_EQ(ed.CaptionFont(5), EditorCaptionFont::Bold12);

    ed.ResetAll(false, Counter());
    ed.Save();
    EXPECT_EQ(ed.EditorPalette, Palette::Defaults());
    // The spin values must leave 45, 46 and 47 behind and show entry 5's default again.
    EXPECT_EQ((std::array{ed.Spin(C::kRed), ed.Spin(C::kGreen), ed.Spin(C::kBlue)}), (std::array{128, 0, 128}));
}

}  // namespace
}  // namespace vx
