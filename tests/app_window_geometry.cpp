#include <gtest/gtest.h>

#include "window_geometry.h"

namespace vx {
namespace {

FontChangeInput DefaultWindow() {
    FontChangeInput in;
    in.client = WindowClientSize(17, 8, 16);
    in.screen = {640, 384};
    in.workArea = {1280, 1000};
    in.frameLeft = 4;
    in.frameTop = 28;
    return in;
}

TEST(WindowGeometry, ClientSizeFollowsTheCell) {
    // The frame at 8-pixel cells is exactly as wide as the status strip.
    // Two lines of labels (the fields and the note), then the frame.
    EXPECT_EQ(WindowClientSize(17, 8, 16), (ClientSize{kStatusStripWidth, 2 * 17 + 6 + 384 + 4}));
    EXPECT_EQ(WindowClientSize(13, 10, 20), (ClientSize{804, 2 * 13 + 6 + 480 + 4}));
}

TEST(WindowGeometry, FontLimits) {
    FontChangeInput in = DefaultWindow();

    in.cellWidth = 7;
    in.cellHeight = 14;
    auto r = CheckFontChange(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 8);

    // Margins stay: 428 - 384 + 24 * 40 = 1004 high; 1000 - (28 + 4) = 968 available.
    in.cellWidth = 15;
    in.cellHeight = 40;
    r = CheckFontChange(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 9);
    EXPECT_EQ(r->data[0], 644 - 640 + 80 * 15);
    EXPECT_EQ(r->data[1], 428 - 384 + 24 * 40);
    EXPECT_EQ(r->data[2], 1280 - 2 * 4);
    EXPECT_EQ(r->data[3], 1000 - (28 + 4));

    // Too wide alone is enough: 4 + 80 * 16 = 1284 > 1272.
    in.cellWidth = 16;
    in.cellHeight = 20;
    r = CheckFontChange(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 9);

    in.cellWidth = 12;
    in.cellHeight = 24;
    EXPECT_FALSE(CheckFontChange(in));
    EXPECT_EQ(NeededClientSize(in), (ClientSize{4 + 960, 44 + 576}));
}

TEST(WindowGeometry, ExactFitIsAccepted) {
    FontChangeInput in = DefaultWindow();
    in.workArea = {4 + 80 * 10 + 2 * 4, 44 + 24 * 20 + 28 + 4};
    in.cellWidth = 10;
    in.cellHeight = 20;
    EXPECT_FALSE(CheckFontChange(in));
    in.workArea.height -= 1;
    EXPECT_TRUE(CheckFontChange(in));
}

}  // namespace
}  // namespace vx
