/*
 * Runs functions on detached pthreads of a set stack size, and a worker's loop on one of them.
 * Start raises the running flag, the thread lowers it as its last step, and StopForTest polls that
 * flag because a detached thread cannot be joined.
 */
#include "serial/worker_thread.h"

#include <pthread.h>

#include <chrono>
#include <memory>
#include <thread>

namespace vx {

namespace {

void* RunBody(void* arg) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

bool StartDetachedThread(std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kWorkerStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // On the heap because the thread may run it after this call has returned; RunBody frees it, or
    // the line below if no thread started.
    auto* arg = new std::function<void()>(std::move(body));
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, RunBody, arg) == 0;
    pthread_attr_destroy(&attr);
    if (!started) delete arg;
    return started;
}

bool WorkerThread::Start() {
    // Set before the thread exists: a short Execute could otherwise finish first and leave the
    // flag true for good.
    running_.store(true, std::memory_order_release);
    const bool started = StartDetachedThread([this] {
        Execute();
        // The last touch of this object: after it the owner may go.
        running_.store(false, std::memory_order_release);
    });
    if (!started) running_.store(false, std::memory_order_release);
    return started;
}

bool WorkerThread::StopForTest() {
    stop_.store(true, std::memory_order_release);
    WakeForStop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running_.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace vx
