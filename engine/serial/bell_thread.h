#pragma once
// BellThread: paces the bell. However many BELs arrived, at most four stay
// pending, and they are taken one a second.
#include <atomic>
#include <cstdint>
#include <functional>

#include "common/clock.h"
#include "serial/worker_thread.h"

namespace vx {

class BellThread final : public WorkerThread {
public:
    static constexpr uint8_t kMaxPending = 4;
    static constexpr Millis kBellMs = 1000;
    static constexpr Millis kIdleMs = 100;

    // ring is called on this thread each time a bell is taken, as its
    // second begins; it may be empty.
    BellThread(Clock& clock, std::atomic<uint8_t>& BellCount, std::function<void()> ring = {})
        : clock_(clock), bellCount_(BellCount), ring_(std::move(ring)) {}

    void RunCycle();

protected:
    void Execute() override;

private:
    // Returns the pending count after the cap.
    uint8_t CapPending();
    void TakeOne();

    Clock& clock_;
    std::atomic<uint8_t>& bellCount_;
    std::function<void()> ring_;
};

}  // namespace vx
