#pragma once
// The link fields shared between the GUI thread and the I/O thread. Each is
// a single value made atomic; a posted error's companions are written before
// its code.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/codes.h"
#include "serial/connection.h"
#include "serial/io_wakeup.h"

namespace vx {

// Room for a whole port name in the fields the I/O thread reads or fills
// without allocating: the longest path the system opens, and its NUL.
inline constexpr size_t kPortNameStorage = 4096;

struct LinkStatus {
    std::atomic<int32_t> LinkState{kOffline};

    // GUI thread only.
    std::string PortName;
    int32_t PortBaud = 0;
    Connection Last;
    Millis ConnectStamp = 0;
    // The last connection that opened. A failed quick reconnect forgets
    // Last, but the dialog still offers this one and the file keeps it.
    Connection Good;
    // The network ports that opened, newest first.
    std::vector<std::string> RecentNetworkPorts;
    // A lost link is reopened by itself (the popup menu turns it off).
    bool AutoReconnect = true;
    // The port the terminal waits for to come back; empty when it waits
    // for none. The caption says so.
    std::string WaitingFor;
    // The port being connected to in the background; empty when none is.
    // Keys typed meanwhile wait in TypeAhead and are sent once it is online.
    std::string ConnectingTo;
    std::string TypeAhead;
    static constexpr size_t kMaxTypeAhead = 256;
    // What the status line says about the link (waiting, reconnected), and
    // since when; empty: nothing.
    std::string LinkNote;
    Millis LinkNoteStamp = 0;
    // Why, at more length (the note's tooltip).
    std::string LinkNoteDetail;
    // Set when a port opens: if it has no modem lines, that is still to
    // be told (once a connection).
    bool ModemLinesUntold = false;

    // Written by the I/O thread, read by the GUI thread.
    std::atomic<int32_t> BusyFunction{kBusyNone};
    std::atomic<bool> RxBusy{false};
    std::atomic<bool> TxBusy{false};
    std::atomic<Millis> CycleStamp{0};
    // The thread waits for work, inside no port call: it stamps nothing
    // meanwhile, so an old CycleStamp then means no stall.
    std::atomic<bool> IoWaiting{false};
    std::atomic<Millis> RxStamp{0};
    std::atomic<Millis> TxStamp{0};

    // Pause handshake: the GUI thread sets, the I/O thread counts down.
    std::atomic<bool> IoPause{false};
    std::atomic<uint8_t> IoAckCount{0};

    // Lines the paste engine still waits for; the I/O thread counts the
    // device's LFs down.
    std::atomic<int32_t> PendingLines{0};

    // The open port's name as the I/O thread reports it: written by OpenPort
    // before it publishes LinkState online, read by the thread only after
    // it saw that (fixed storage, so the thread never allocates).
    void SetOnlinePortName(std::string_view name);
    std::string_view OnlinePortName() const { return onlinePortName_; }

    bool Online() const { return LinkState.load(std::memory_order_acquire) == kOnline; }
    // A port call (or a cycle) of the I/O thread has taken more than 300 ms.
    bool IoStalled(Millis now) const {
        return !IoWaiting.load(std::memory_order_acquire) && now - CycleStamp.load(std::memory_order_acquire) > 300;
    }

    // Returns once the I/O thread has completed three idle cycles, or after
    // 300 ms.
    void PauseIo(Clock& clock);
    void ResumeIo() { IoPause.store(false, std::memory_order_release); }
    // Wakes the I/O thread, then waits (polling) until IoAckCount reaches 0
    // or 300 ms have passed.
    void WaitForAck(Clock& clock);
    // GUI thread, before the I/O thread starts: who WaitForAck wakes.
    void SetWakeup(IoWakeup* wakeup) { wakeup_ = wakeup; }
    // GUI thread: ends the I/O thread's wait, so it sees a change at once.
    void WakeIo() {
        if (wakeup_) wakeup_->WakeIo();
    }

private:
    char onlinePortName_[kPortNameStorage]{};
    IoWakeup* wakeup_ = nullptr;
};

// The one deferred error slot, shown later by the error timer.
struct ErrorSlot {
    std::atomic<int32_t> ErrorCode{0};
    std::atomic<int32_t> ErrorData[4]{};
    // Fixed storage so the I/O thread can fill it without allocating; it
    // is published by the release store of ErrorCode.
    char ErrorPortName[kPortNameStorage]{};

    void Post(int32_t code, int32_t d1 = 0, int32_t d2 = 0, int32_t d3 = 0, int32_t d4 = 0,
              std::string_view portName = {});
    // Takes the pending code (0 if none) and clears the slot.
    int32_t Take() { return ErrorCode.exchange(0, std::memory_order_acq_rel); }
    // Empties the slot: code, companions and port name.
    void Clear();
};

// The port calls other parts make on the open port. Each returns false on
// failure; callers ignore the result. Implemented by the port layer.
struct ModemLines {
    bool dtr = false, rts = false, cts = false, dsr = false;
};

class PortControl {
public:
    virtual ~PortControl() = default;
    virtual bool SetBreak(bool on) = 0;
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;
    // False when the lines cannot be read (a pty has none).
    virtual bool ReadModemLines(ModemLines& out) = 0;
};

}  // namespace vx
