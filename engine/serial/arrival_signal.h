#pragma once
// How the I/O thread tells the GUI side that something arrived (bytes in
// RxBuffer, a link failure): the GUI side supplies a poster that queues one
// call on its own thread; notifications are coalesced, so a burst queues a
// single call, and the call takes the notification before it drains.
#include <atomic>
#include <functional>
#include <utility>

namespace vx {

class ArrivalSignal {
public:
    // Before the I/O thread starts. post runs on the I/O thread and may only
    // queue the call, never make it there.
    void SetPoster(std::function<void()> post) { post_ = std::move(post); }

    // I/O thread.
    void Notify() {
        if (post_ && !pending_.exchange(true, std::memory_order_acq_rel)) post_();
    }

    // GUI thread, first thing in the queued call: true when a notification
    // was pending. Bytes that arrive after it post a new call.
    bool Take() { return pending_.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> pending_{false};
    std::function<void()> post_;
};

}  // namespace vx
