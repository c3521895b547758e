#pragma once
// The port layer on Windows: a COM port opened exclusively through the
// communications API (CreateFileA on \\.\COMn, SetupComm, BuildCommDCBA,
// Get/SetCommState, SetCommTimeouts, ClearCommError, ReadFile, WriteFile),
// with overlapped I/O so the I/O thread can sleep in WaitCommEvent and be
// woken by an event. Where waiting on the port does not work (Wine on a
// pseudo-terminal completes every wait at once) it says so and the thread
// polls. The header keeps <windows.h> out of the engine's other files.
#include <atomic>
#include <memory>
#include <string>

#include "serial/serial_port.h"

namespace vx {

// The system's text for a Windows error number (a Winsock one too), in UTF-8.
std::string Win32MessageText(int error);

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort();
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // "COM3" -> "\\.\COM3", which also reaches COM10 and above; a name
    // that is already a device path stays as it is.
    std::string DevicePath(std::string_view name) const override;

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

    void CancelIo() override;
    void Close() override;

    std::string MessageText(int error) const override;
    std::string Advice(const std::string& path, int error) const override;

    // PortControl
    bool SetBreak(bool on) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool ReadModemLines(ModemLines& out) override;

    // What the driver holds now (rate, data bits, parity, stop bits, flow).
    int ReadLineSettings(LineSettings& out) const;
    bool IsOpen() const;
    // Waiting on this port was found not to work; the I/O thread polls it.
    bool WaitUnavailable() const { return waitUnavailable_.load(std::memory_order_acquire); }

    // How long a write waits before it looks for a cancel again.
    static constexpr int kWriteSliceMs = 10;

private:
    struct State;
    enum class PortWait { Woken, Unavailable };
    PortWait WaitOnPort(void* handle, unsigned long timeout, bool wantRead);
    bool PortWorks(void* handle) const;
    int FinishOverlapped(void* handle, void* overlapped, unsigned long& transferred);

    std::atomic<void*> handle_;
    std::unique_ptr<State> state_;
    // Whether a wake-up is already on its way, so a burst of Wake calls
    // sets the event once.
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> waitUnavailable_{false};
    // Windows reports only the modem inputs; the outputs are the levels set last.
    std::atomic<bool> dtr_{false};
    std::atomic<bool> rts_{false};
};

// The hint after a refused open, for the two errors users meet: the port is
// held by another program, or there is no port of that name.
std::string Win32OpenAdvice(const std::string& portName, int error);

}  // namespace vx
