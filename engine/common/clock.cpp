#include "common/clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vx {

Millis SystemClock::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(Millis ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The zone's offset from the C library, which knows the user's TZ.
Millis SystemClock::LocalWallNow() {
    using namespace std::chrono;
    const Millis utc = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const time_t seconds = static_cast<time_t>(utc / 1000);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return utc;
    return utc + static_cast<Millis>(local.tm_gmtoff) * 1000;
}

namespace {

struct WallParts {
    int year;
    unsigned month, day, hour, minute, second, millis;
};

WallParts SplitWall(Millis ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{ms}};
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
