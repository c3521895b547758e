/*
 * Carries the GUI thread's handshake with the I/O thread and hands names and error details between
 * them. A caller sets an acknowledgement count, wakes the thread and polls until it reaches 0 or
 * time runs out. Text goes into fixed arrays, cut to fit.
 */
#include "serial/link_state.h"

#include <algorithm>
#include <cstring>

namespace vx {

void LinkStatus::WaitForAck(Clock& clock) {
    WakeIo();
    const Millis start = clock.Now();
    while (IoAckCount.load(std::memory_order_acquire) != 0 && clock.Now() - start <= 300) clock.Sleep(1);
}

void LinkStatus::PauseIo(Clock& clock) {
    IoPause.store(true, std::memory_order_release);
    // Stored after the flag, so a thread that acquires this 3 also sees the pause.
    IoAckCount.store(3, std::memory_order_release);
    WaitForAck(clock);
}

void LinkStatus::SetOnlinePortName(std::string_view name) {
    // A name longer than 4095 bytes is cut there, which leaves room for the NUL.
    const size_t n = std::min(name.size(), sizeof(onlinePortName_) - 1);
    if (n != 0) std::memcpy(onlinePortName_, name.data(), n);
    onlinePortName_[n] = '\0';
}

void ErrorSlot::Clear() {
    ErrorCode.store(0, std::memory_order_release);
    ErrorPortName[0] = '\0';
    for (auto& d : ErrorData) d.store(0, std::memory_order_relaxed);
}

void ErrorSlot::Post(int32_t code, int32_t d1, int32_t d2, int32_t d3, int32_t d4, std::string_view portName) {
    ErrorData[0].store(d1, std::memory_order_relaxed);
    ErrorData[1].store(d2, std::memory_order_relaxed);
    ErrorData[2].store(d3, std::memory_order_relaxed);
    ErrorData[3].store(d4, std::memory_order_relaxed);
    const size_t n = std::min(portName.size(), sizeof(ErrorPortName) - 1);
    if (n != 0) std::memcpy(ErrorPortName, portName.data(), n);
    ErrorPortName[n] = '\0';
    ErrorCode.store(code, std::memory_order_release);
}

}  // namespace vx
