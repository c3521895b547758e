#include "terminal/screen_zoom.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx {
namespace {

TEST(ScreenZoom, SettingWordsRoundTripAndOthersAreRefused) {
    for (ZoomChoice c : {ZoomChoice::X1, ZoomChoice::X2, ZoomChoice::X3, ZoomChoice::Fit})
        EXPECT_EQ(ParseZoom(ZoomWord(c)), c) << ZoomWord(c);
    for (const char* bad : {"", "0", "4", "fit ", "FIT", "2x", " 1", "-1"}) EXPECT_FALSE(ParseZoom(bad)) << bad;
}

TEST(ScreenZoom, FitIsTheLargestWholeFactorThatFits) {
    // 640 × 384 at 1x; the rest of the window 4 wide and 40 high.
    const struct {
        int areaWidth, areaHeight, fit;
    } cases[] = {
        {1280, 1024, 1},                   // 2x is 1284 wide: one pixel short
        {1284, 808, 2},                    // exactly 2x
        {1284, 807, 1},  {1924, 1192, 3},  // exactly 3x
        {1923, 5000, 2}, {9999, 9999, 3},  // never more than the menu offers
        {100, 100, 1},                     // not even 1x fits: 1x all the same
        {0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaWidth << "x" << c.areaHeight);
        EXPECT_EQ(FitFactor({640, 384, 4, 40, c.areaWidth, c.areaHeight}), c.fit);
    }
    // Sizes from a broken setting do not overflow into a fit.
    EXPECT_EQ(FitFactor({1 << 30, 1 << 30, 4, 40, 2000, 2000}), 1);
}

TEST(ScreenZoom, AFixedChoiceNeverExceedsWhatFits) {
    const struct {
        ZoomChoice choice;
        int fit, factor;
    } cases[] = {
        {ZoomChoice::X1, 3, 1}, {ZoomChoice::X2, 3, 2}, {ZoomChoice::X3, 3, 3},  {ZoomChoice::Fit, 3, 3},
        {ZoomChoice::X3, 2, 2}, {ZoomChoice::X2, 1, 1}, {ZoomChoice::Fit, 1, 1}, {ZoomChoice::Fit, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomFactor(c.choice, c.fit), c.factor) << ZoomWord(c.choice) << " " << c.fit;
}

// Every zoomed pixel of a screen pixel's block maps back to that pixel,
// off the screen's top-left edge too, so the cell under the pointer is
// the 1x cell at every factor.
TEST(ScreenZoom, EveryPixelOfABlockMapsBackToItsScreenPixel) {
    for (int k = 1; k <= kMaxZoom; ++k) {
        for (int p = -20; p < 660; ++p) {
            for (int d = 0; d < k; ++d) {
                ASSERT_EQ(Unzoom(p * k + d, k), p) << "factor " << k << " pixel " << p << " + " << d;
            }
        }
    }
}

TEST(ScreenZoom, ScalingRepeatsEachPixelAsASquareBlock) {
    // Two rows of three pixels, with a stride wider than the row.
    const std::vector<uint32_t> src = {1, 2, 3, 99, 4, 5, 6, 99};
    std::vector<uint32_t> dst(6 * 7, 0);
    ScalePixels(src.data(), 4, 3, 2, dst.data(), 7, 2);
    const std::vector<uint32_t> want = {
        1, 1, 2, 2, 3, 3, 0,  //
        1, 1, 2, 2, 3, 3, 0,  //
        4, 4, 5, 5, 6, 6, 0,  //
        4, 4, 5, 5, 6, 6, 0,  //
        0, 0, 0, 0, 0, 0, 0,  // rows beyond the scaled ones are left alone
        0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(dst, want);
    std::vector<uint32_t> three(9, 0);
    ScalePixels(src.data(), 4, 1, 1, three.data(), 3, 3);
    EXPECT_EQ(three, std::vector<uint32_t>(9, 1));
}

}  // namespace
}  // namespace vx
