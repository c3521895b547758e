#pragma once
// BellThread: paces the bell. However many BELs arrived, at most four stay
// pending, and they are taken one a second.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/clock.h"
#include "serial/worker_thread.h"

namespace vx {

class BellThread final : public WorkerThread {
public:
    static constexpr uint8_t kMaxPending = 4;
    static constexpr Millis kBellMs = 1000;
    static constexpr Millis kIdleMs = 100;

    // With nothing pending and woken, it waits this long before it looks
    // again on its own.
    static constexpr Millis kSleepMs = 10000;

    // ring is called on this thread each time a bell is taken, as its
    // second begins; it may be empty. A wakeable thread sleeps while no
    // bell is pending until Wake is called (then looks after its usual
    // 100 ms, so a burst is counted whole before the cap); otherwise it
    // looks every 100 ms.
    BellThread(Clock& clock, std::atomic<uint8_t>& BellCount, std::function<void()> ring = {}, bool wakeable = false)
        : clock_(clock), bellCount_(BellCount), ring_(std::move(ring)), wakeable_(wakeable) {}

    void RunCycle();
    // Any thread: a bell was counted.
    void Wake();

protected:
    void Execute() override;
    void WakeForStop() override { Wake(); }

private:
    // Returns the pending count after the cap.
    uint8_t CapPending();
    void TakeOne();

    Clock& clock_;
    std::atomic<uint8_t>& bellCount_;
    std::function<void()> ring_;
    const bool wakeable_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

}  // namespace vx
