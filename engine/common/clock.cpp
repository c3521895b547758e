#include "common/clock.h"

#include <chrono>
#include <thread>

namespace vx {

Millis SystemClock::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(Millis ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldingClock::Sleep(Millis) { std::this_thread::yield(); }

}  // namespace vx
