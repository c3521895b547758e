#pragma once
// The clock seam: every timed rule of the engine reads time and sleeps
// through this, so tests drive time by hand and never sleep for real.
#include <atomic>
#include <cstdint>
#include <string>

namespace vx {

using Millis = int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual Millis Now() = 0;
    virtual void Sleep(Millis ms) = 0;
    // Local wall-clock time: milliseconds since 1970-01-01 00:00 in the
    // user's time zone, for the stamps people read (log, byte monitor).
    virtual Millis LocalWallNow() = 0;
};

// "2026-12-21 14:03:07.123" for a LocalWallNow reading.
std::string FormatWallStamp(Millis localWallMs);
// "14:03:07.123": the time of day alone.
std::string FormatWallTime(Millis localWallMs);

// steady_clock based; safe to share between threads.
class SystemClock final : public Clock {
public:
    Millis Now() override;
    void Sleep(Millis ms) override;
    Millis LocalWallNow() override;
};

// Real time whose sleeps only yield: a waiting loop (SendText's) then polls
// as fast as the other thread frees room. For throughput tests and benches.
class YieldingClock final : public Clock {
public:
    Millis Now() override { return real_.Now(); }
    void Sleep(Millis) override;
    Millis LocalWallNow() override { return real_.LocalWallNow(); }

private:
    SystemClock real_;
};

// Time that only moves when told to (or when someone sleeps on it).
// Thread-safe so the I/O thread tests may share one.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Millis start = 1000000) : now_(start) {}
    Millis Now() override { return now_.load(std::memory_order_acquire); }
    void Sleep(Millis ms) override { Advance(ms); }
    // The wall clock moves with the monotonic one, from where SetWall put it.
    Millis LocalWallNow() override { return Now() + wallOffset_.load(std::memory_order_acquire); }
    void Advance(Millis ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    void Set(Millis t) { now_.store(t, std::memory_order_release); }
    void SetWall(Millis localWallMs) { wallOffset_.store(localWallMs - Now(), std::memory_order_release); }

private:
    std::atomic<Millis> now_;
    std::atomic<Millis> wallOffset_{0};
};

}  // namespace vx
