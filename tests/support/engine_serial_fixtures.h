#pragma once
// What the serial tests share: a host that answers prompts from a script, a
// port whose calls can be made to fail, and a bounded wait for conditions
// that another thread brings about.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/host.h"
#include "serial/serial_port.h"

namespace vx::test {

// Polls cond until it holds or the real-time limit passes.
inline bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Deterministic bytes that repeat only after a long stretch, so a lost or
// reordered byte shows up at the place it happened.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Records every dialog; answers the retry prompts from a script (Abort when
// it runs out, as closing the dialog would).
class ScriptedHost : public Host {
public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    void ShowWarning(std::string_view caption, std::string_view text) override {
        warningCaptions.emplace_back(caption);
        ShowMessage(text);
    }
    PromptAnswer AskAbortRetryIgnore(std::string_view text) override {
        prompts.emplace_back(text);
        if (answers.empty()) return PromptAnswer::Abort;
        const PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<PromptAnswer> answers;
    std::vector<std::string> messages, errors, prompts, warningCaptions;
};

// A port whose every call can be scripted: fail with an error number, throw,
// deliver received bytes, capture written ones.
class FakePort : public SerialPort {
public:
    enum Call { kOpen, kSetup, kBuild, kApply, kTimeouts, kQueued, kRead, kWrite, kCallCount };

    struct Script {
        int failures = 0;  // how many calls fail before it works; -1: all
        int error = 0;     // the error number of a failing call
        bool throws = false;
    };

    int Open(const std::string& path) override {
        openedPath = path;
        const int e = Run(kOpen);
        if (e == 0) open = true;
        return e;
    }
    int SetupQueues(int32_t, int32_t) override { return Run(kSetup); }
    int BuildLineSettings(std::string_view definition, LineSettings& out) override {
        lastDefinition = std::string(definition);
        if (int e = Run(kBuild)) return e;
        return ParseLineDefinition(definition, out) ? 0 : 22;
    }
    int ApplyLineSettings(const LineSettings& s) override {
        applied = s;
        return Run(kApply);
    }
    int SetTimeouts() override { return Run(kTimeouts); }

    int QueuedCount(int32_t& count) override {
        if (int e = Run(kQueued)) return e;
        std::lock_guard<std::mutex> lock(rxMutex_);
        count = static_cast<int32_t>(rx_.size());
        return 0;
    }
    int Read(uint8_t* buf, int32_t n, int32_t& got) override {
        got = 0;
        if (readHook) readHook();
        if (int e = Run(kRead)) return e;
        std::lock_guard<std::mutex> lock(rxMutex_);
        while (got < n && !rx_.empty()) {
            buf[got++] = rx_.front();
            rx_.pop_front();
        }
        return 0;
    }
    int Write(const uint8_t* buf, int32_t n) override {
        if (int e = Run(kWrite)) return e;
        std::lock_guard<std::mutex> lock(rxMutex_);
        written.insert(written.end(), buf, buf + n);
        writeSizes.push_back(n);
        return 0;
    }
    void Close() override {
        open = false;
        ++closes;
    }

    // With canWait the port waits as a real one would (without waiting):
    // each wait is recorded as (timeout, watchPort, wantRead).
    bool WaitEvents(int timeoutMs, bool watchPort, bool wantRead) override {
        if (!canWait) return false;
        waits.push_back({timeoutMs, watchPort, wantRead});
        return true;
    }
    void Wake() override { wakes.fetch_add(1); }
    struct WaitCall {
        int timeoutMs;
        bool watchPort, wantRead;
        bool operator==(const WaitCall&) const = default;
    };
    bool canWait = false;
    std::vector<WaitCall> waits;
    std::atomic<int> wakes{0};

    std::string MessageText(int error) const override { return "message " + std::to_string(error); }

    bool SetBreak(bool) override { return false; }
    bool SetDtr(bool) override { return false; }
    bool SetRts(bool) override { return false; }
    bool ReadModemLines(ModemLines&) override { return false; }

    // Bytes the device has sent, waiting in the driver.
    void Receive(std::string_view bytes) {
        std::lock_guard<std::mutex> lock(rxMutex_);
        rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
    size_t Queued() {
        std::lock_guard<std::mutex> lock(rxMutex_);
        return rx_.size();
    }
    std::string Written() {
        std::lock_guard<std::mutex> lock(rxMutex_);
        return std::string(written.begin(), written.end());
    }
    int Calls(Call c) const { return calls[c].load(); }

    Script script[kCallCount];
    std::atomic<int> calls[kCallCount]{};
    std::atomic<bool> open{false};
    std::atomic<int> closes{0};
    std::function<void()> readHook;  // runs inside Read, on the I/O thread
    std::string openedPath, lastDefinition;
    LineSettings applied;
    std::vector<uint8_t> written;
    std::vector<int32_t> writeSizes;

private:
    int Run(Call c) {
        ++calls[c];
        Script& s = script[c];
        if (s.failures == 0) return 0;
        if (s.failures > 0) --s.failures;
        if (s.throws) throw std::runtime_error("port call threw");
        return s.error;
    }

    std::mutex rxMutex_;
    std::deque<uint8_t> rx_;
};

}  // namespace vx::test
