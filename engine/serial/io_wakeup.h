#pragma once
// What the GUI thread uses to wake the I/O thread from its wait: after
// SendText queued bytes, and when it waits for the thread's acknowledgement
// (close, pause). Implemented by the I/O thread.
namespace vx {

class IoWakeup {
public:
    virtual void WakeIo() = 0;

protected:
    ~IoWakeup() = default;
};

}  // namespace vx
