#pragma once
// The port layer on Linux: a tty device (real UART, USB adapter, CDC-ACM
// board or pseudo-terminal) opened exclusively and driven raw, with the flow
// control asked for, through termios2 so that any rate the driver takes can be set.
#include <atomic>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace vx {

// Who may use a device node, as stat and the user database tell.
struct DeviceAccess {
    uint32_t gid = 0;
    uint32_t mode = 0;  // st_mode; only the permission bits are read
    std::string ownerName;
    std::string groupName;
};

// The hint after a refused open: join the device's group when that group
// may read and write it and the user is not in it; otherwise the device is
// closed to the user and a udev rule is the way.
std::string PermissionAdvice(const std::string& path, const DeviceAccess& device,
                             const std::vector<uint32_t>& userGroups);

// The multiplexer that hands out new pseudo-terminals: opening it as a
// port makes a pty of our own with nobody on the other side.
bool IsPtyMultiplexer(const std::string& path);

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort();
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    std::string Refusal(const std::string& path) const override;
    int Open(const std::string& path) override;
    int SetupQueues(int32_t rxBytes, int32_t txBytes) override;
    int BuildLineSettings(std::string_view definition, LineSettings& out) override;
    int ApplyLineSettings(const LineSettings& settings) override;
    int SetTimeouts() override;

    int QueuedCount(int32_t& count) override;
    int Read(uint8_t* buf, int32_t n, int32_t& got) override;
    int Write(const uint8_t* buf, int32_t n) override;

    bool WaitEvents(int timeoutMs, bool watchPort, bool wantRead) override;
    void Wake() override;

    void CancelIo() override { cancel_.store(true, std::memory_order_release); }
    void Close() override;

    std::string MessageText(int error) const override;
    std::string CallName(const char* step) const override;
    std::string Advice(const std::string& path, int error) const override;

    // PortControl
    bool SetBreak(bool on) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool ReadModemLines(ModemLines& out) override;

    // What the driver holds now (rate, data bits, parity, stop bits).
    int ReadLineSettings(LineSettings& out) const;
    bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }

    // How long a blocked write waits before it looks for a cancel again.
    static constexpr int kWriteSliceMs = 10;

private:
    bool SetModemBit(int bit, bool on);

    std::atomic<int> fd_{-1};
    // The wake-up descriptor (an eventfd) and whether a wake-up is already
    // on its way, so a burst of Wake calls writes it once.
    int wakeFd_ = -1;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> cancel_{false};
};

}  // namespace vx
