/*
 * Supplies real time, sleeps and the text of wall-clock stamps. Now reads steady_clock and
 * LocalWallNow reads system_clock, so their values share no origin and must not be mixed.
 * LocalWallNow already adds the zone's offset to its count; the formatters therefore split that
 * count as if it were UTC and apply no zone.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/local_zone.h"

namespace vx {

Millis SystemClock::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(Millis ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The zone's offset from the C library, which knows the user's TZ: the
// local fields read as if they were UTC, minus the moment itself.
Millis SystemClock::LocalWallNow() {
    using namespace std::chrono;
    const Millis utc = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t moment = utc / 1000;
    std::tm local{};
    // Without local fields the reading stays in UTC.
    if (!LocalTimeOf(moment, local)) return utc;
    // tm_year counts from 1900 and tm_mon from 0.
    const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                         static_cast<unsigned>(local.tm_mday);
    const Millis localSeconds = duration_cast<seconds>(day.time_since_epoch()).count() + local.tm_hour * 3600 +
                                local.tm_min * 60 + local.tm_sec;
    // Only the offset is in whole seconds, so the milliseconds of utc survive: two hours east of
    // UTC the difference is 7200 and 7200000 is added.
    return utc + (localSeconds - static_cast<Millis>(moment)) * 1000;
}

namespace {

struct WallParts {
    int year;
    unsigned month, day, hour, minute, second, millis;
};

WallParts SplitWall(Millis ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{ms}};
    // Rounding down rather than toward zero keeps the time of day non-negative before 1970: -1
    // becomes 1969-12-31 23:59:59.999.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{t - day};
    return {static_cast<int>(ymd.year()),
            static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day()),
            static_cast<unsigned>(time.hours().count()),
            static_cast<unsigned>(time.minutes().count()),
            static_cast<unsigned>(time.seconds().count()),
            static_cast<unsigned>(time.subseconds().count())};
}

}  // namespace

std::string FormatWallStamp(Millis localWallMs) {
    const WallParts p = SplitWall(localWallMs);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.millis);
    return text;
}

std::string FormatWallTime(Millis localWallMs) {
    const WallParts p = SplitWall(localWallMs);
    char text[24];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", p.hour, p.minute, p.second, p.millis);
    return text;
}

void YieldingClock::Sleep(Millis) { std::this_thread::yield(); }

}  // namespace vx
