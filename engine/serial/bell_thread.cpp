#include "serial/bell_thread.h"

namespace vx {

void BellThread::Execute() {
    while (!Stopping()) RunCycle();
}

void BellThread::RunCycle() {
    // Decide on the capped value itself: a burst that lands after the cap
    // waits for the next pass instead of ringing uncapped.
    if (CapPending() == 0) {
        if (wakeable_) {
            std::unique_lock<std::mutex> lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(kSleepMs),
                            [&] { return wakePending_ || bellCount_.load(std::memory_order_acquire) != 0; });
            wakePending_ = false;
        }
        clock_.Sleep(kIdleMs);
        return;
    }
    if (ring_) ring_();
    clock_.Sleep(kBellMs);
    TakeOne();
}

void BellThread::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakePending_ = true;
    }
    woken_.notify_one();
}

// The GUI thread keeps counting BELs meanwhile, so both steps re-check.
uint8_t BellThread::CapPending() {
    uint8_t v = bellCount_.load(std::memory_order_acquire);
    while (v > kMaxPending && !bellCount_.compare_exchange_weak(v, kMaxPending, std::memory_order_acq_rel)) {
    }
    return v > kMaxPending ? kMaxPending : v;
}

void BellThread::TakeOne() {
    uint8_t v = bellCount_.load(std::memory_order_acquire);
    while (v > 0 && !bellCount_.compare_exchange_weak(v, static_cast<uint8_t>(v - 1), std::memory_order_acq_rel)) {
    }
}

}  // namespace vx
