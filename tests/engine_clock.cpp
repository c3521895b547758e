// The system clock's local wall time: the moment plus the zone's offset.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "common/clock.h"
#include "common/local_zone.h"

namespace vx {
namespace {

TEST(SystemClockTest, LocalWallTimeIsTheMomentPlusAZoneOffset) {
    using namespace std::chrono;
    SystemClock clock;
    const Millis before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const Millis local = clock.LocalWallNow();
    const Millis after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Zones lie within 14 hours of UTC, in steps of a quarter of an hour;
    // the offset is what is left after the moment is taken away.
    const Millis quarter = 15 * 60 * 1000;
    const Millis offset = std::llround(double(local - before) / double(quarter)) * quarter;
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 60 * 60 * 1000);
    EXPECT_GE(local - offset, before - 1000);
    EXPECT_LE(local - offset, after + 1000);
}

// Moments past January 2038, the end of a 32-bit time_t, on every build:
// the 32-bit Windows one (whose time_t is 32-bit) as well.
TEST(SystemClockTest, LocalTimeReadsMomentsPast2038) {
    std::tm local{};
    // 2100-07-01 12:00 UTC: the same day in every zone.
    ASSERT_TRUE(LocalTimeOf(int64_t{4118126400}, local));
    EXPECT_EQ(local.tm_year, 200);
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_mday, 1);
}

}  // namespace
}  // namespace vx
