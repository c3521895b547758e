#pragma once
// The link's worker threads: started detached with a 4 MiB stack and never
// joined; in the program they run until the process ends. Tests stop them.
#include <atomic>
#include <functional>

namespace vx {

inline constexpr size_t kWorkerStackBytes = 4194304;

// Runs body on a new detached thread; false when the system refused one.
bool StartDetachedThread(std::function<void()> body);

class WorkerThread {
public:
    virtual ~WorkerThread() = default;

    bool Start();
    // Test only: asks the loop to end and waits (at most a few seconds)
    // until the thread has left it. False when it did not.
    bool StopForTest();

protected:
    // The thread's loop; it ends only when Stopping() says so.
    virtual void Execute() = 0;
    // Called by StopForTest after it asked the loop to end: a thread that
    // waits on something other than its clock is woken here.
    virtual void WakeForStop() {}
    bool Stopping() const { return stop_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
};

}  // namespace vx
