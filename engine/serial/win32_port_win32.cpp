#include "serial/win32_port.h"

#ifndef _WIN32
#error "win32_port_win32.cpp drives COM ports through the Windows communications API"
#endif

#include <windows.h>

#include <cstdlib>

namespace vx {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

int LastError() {
    const DWORD e = GetLastError();
    return e == 0 ? static_cast<int>(ERROR_GEN_FAILURE) : static_cast<int>(e);
}

// A driver that cannot hit a rate exactly reports the one it set; a few
// per cent off is what a UART tolerates, more is a refusal.
bool RateAccepted(int32_t wanted, int32_t got) {
    const int64_t diff = std::llabs(static_cast<int64_t>(wanted) - got);
    return diff * 50 <= wanted;
}

int32_t ParityOf(const DCB& dcb) {
    switch (dcb.Parity) {
        case NOPARITY: return kParityNone;
        case ODDPARITY: return kParityOdd;
        case EVENPARITY: return kParityEven;
        default: return -1;  // mark or space: not one the terminal offers
    }
}

FlowControl FlowOf(const DCB& dcb) {
    // CTS holding our output back is the handshake; Wine reports the RTS
    // side of it as merely enabled.
    if (dcb.fOutxCtsFlow) return FlowControl::RtsCts;
    if (dcb.fOutX && dcb.fInX) return FlowControl::XonXoff;
    return FlowControl::None;
}

// The flow-control fields of a DCB for one of the three choices; every
// other handshake stays off.
void SetFlow(DCB& dcb, FlowControl flow) {
    dcb.fOutxCtsFlow = flow == FlowControl::RtsCts;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fRtsControl = flow == FlowControl::RtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutX = flow == FlowControl::XonXoff;
    dcb.fInX = flow == FlowControl::XonXoff;
    if (flow == FlowControl::XonXoff) {
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        // Ask the device to stop with a quarter of the driver queue still free.
        dcb.XonLim = 2048;
        dcb.XoffLim = 2048;
    }
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string Utf8(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

// The events the port waits on, and the line definition between the
// BuildCommDCB and SetCommState steps.
struct Win32SerialPort::State {
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // auto-reset: Wake
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual: CancelIo until the next Open
    HANDLE read = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE write = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE wait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DCB dcb{};

    ~State() {
        for (HANDLE h : {wake, cancel, read, write, wait})
            if (h) CloseHandle(h);
    }
};

Win32SerialPort::Win32SerialPort() : handle_(INVALID_HANDLE_VALUE), state_(std::make_unique<State>()) {}

Win32SerialPort::~Win32SerialPort() { Close(); }

bool Win32SerialPort::IsOpen() const { return handle_.load(std::memory_order_acquire) != INVALID_HANDLE_VALUE; }

std::string Win32SerialPort::DevicePath(std::string_view name) const {
    if (name.substr(0, 2) == "\\\\") return std::string(name);
    return std::string(kDevicePrefix) + std::string(name);
}

int Win32SerialPort::Open(const std::string& path) {
    Close();
    ResetEvent(state_->cancel);
    waitUnavailable_.store(false, std::memory_order_release);
    // No sharing: Windows refuses a second opener of a COM port. Overlapped,
    // so the I/O thread can wait on the port and still be woken.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    handle_.store(h, std::memory_order_release);
    return 0;
}

int Win32SerialPort::SetupQueues(int32_t rxBytes, int32_t txBytes) {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    return SetupComm(h, static_cast<DWORD>(rxBytes), static_cast<DWORD>(txBytes)) ? 0 : LastError();
}

int Win32SerialPort::BuildLineSettings(std::string_view definition, LineSettings& out) {
    // A fresh DCB: only fBinary set, which Windows requires; every
    // handshake off until ApplyLineSettings sets the one asked for.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.fBinary = TRUE;
    const std::string text(definition);
    if (!BuildCommDCBA(text.c_str(), &dcb)) return LastError();
    state_->dcb = dcb;
    out.baud = static_cast<int32_t>(dcb.BaudRate);
    out.dataBits = dcb.ByteSize;
    out.parity = ParityOf(dcb);
    out.stopBits = dcb.StopBits == TWOSTOPBITS ? 2 : 1;
    return 0;
}

int Win32SerialPort::ApplyLineSettings(const LineSettings& s) {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    DCB dcb = state_->dcb;
    dcb.DCBlength = sizeof(DCB);
    dcb.fBinary = TRUE;
    // The settings rule over what was built, so a caller that skipped the
    // build step still gets what it asked for.
    if (s.baud > 0) dcb.BaudRate = static_cast<DWORD>(s.baud);
    if (s.dataBits > 0) dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    if (s.parity >= kParityNone && s.parity <= kParityEven)
        dcb.Parity = s.parity == kParityOdd ? ODDPARITY : (s.parity == kParityEven ? EVENPARITY : NOPARITY);
    if (s.stopBits > 0) dcb.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.fAbortOnError = FALSE;  // a line error must not stall every later read
    SetFlow(dcb, s.flow);
    if (!SetCommState(h, &dcb)) return LastError();
    dtr_.store(true, std::memory_order_release);
    rts_.store(true, std::memory_order_release);

    // Read back: a driver may take the call and keep another rate or format.
    LineSettings got;
    if (int e = ReadLineSettings(got)) return e;
    const bool accepted = RateAccepted(s.baud, got.baud) && got.dataBits == s.dataBits && got.parity == s.parity &&
                          got.stopBits == (s.stopBits == 2 ? 2 : 1) && got.flow == s.flow;
    return accepted ? 0 : static_cast<int>(ERROR_INVALID_PARAMETER);
}

int Win32SerialPort::ReadLineSettings(LineSettings& out) const {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(h, &dcb)) return LastError();
    out.baud = static_cast<int32_t>(dcb.BaudRate);
    out.dataBits = dcb.ByteSize;
    out.parity = ParityOf(dcb);
    out.stopBits = dcb.StopBits == TWOSTOPBITS ? 2 : 1;
    out.flow = FlowOf(dcb);
    return 0;
}

int Win32SerialPort::SetTimeouts() {
    // All zero: no interval or total time-outs. A read asks only for what
    // ClearCommError counted, so it completes at once; a write completes
    // when all its bytes went out (Write waits for it in slices).
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    COMMTIMEOUTS t{};
    return SetCommTimeouts(h, &t) ? 0 : LastError();
}

int Win32SerialPort::QueuedCount(int32_t& count) {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    DWORD errors = 0;
    COMSTAT status{};
    // A failure here is the adapter gone (unplugged) or the handle closed.
    if (!ClearCommError(h, &errors, &status)) return LastError();
    count = static_cast<int32_t>(status.cbInQue > 0x7fffffff ? 0x7fffffff : status.cbInQue);
    return 0;
}

int Win32SerialPort::FinishOverlapped(void* handle, void* overlapped, unsigned long& transferred) {
    DWORD n = 0;
    const BOOL ok = GetOverlappedResult(AsHandle(handle), static_cast<OVERLAPPED*>(overlapped), &n, TRUE);
    transferred = n;
    return ok ? 0 : LastError();
}

int Win32SerialPort::Read(uint8_t* buf, int32_t n, int32_t& got) {
    got = 0;
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    if (h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (n <= 0) return 0;
    OVERLAPPED ov{};
    ov.hEvent = state_->read;
    ResetEvent(ov.hEvent);
    DWORD done = 0;
    if (!ReadFile(h, buf, static_cast<DWORD>(n), &done, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return LastError();
        // The bytes were counted as queued, so this completes at once; a
        // close meanwhile cancels it.
        const HANDLE wait[2] = {state_->read, state_->cancel};
        if (WaitForMultipleObjects(2, wait, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(h, &ov);
        unsigned long transferred = 0;
        if (int e = FinishOverlapped(h, &ov, transferred)) return e;
        done = transferred;
    }
    got = static_cast<int32_t>(done);
    return 0;
}

int Win32SerialPort::Write(const uint8_t* buf, int32_t n) {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    if (h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    int32_t sent = 0;
    while (sent < n) {
        if (WaitForSingleObject(state_->cancel, 0) == WAIT_OBJECT_0) return ERROR_OPERATION_ABORTED;
        OVERLAPPED ov{};
        ov.hEvent = state_->write;
        ResetEvent(ov.hEvent);
        DWORD done = 0;
        if (!WriteFile(h, buf + sent, static_cast<DWORD>(n - sent), &done, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING) return LastError();
            // A device holding the line back (flow control) keeps the write
            // pending; a close or cancel ends it.
            const HANDLE wait[2] = {state_->write, state_->cancel};
            if (WaitForMultipleObjects(2, wait, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(h, &ov);
            unsigned long transferred = 0;
            const int e = FinishOverlapped(h, &ov, transferred);
            if (e != 0) return e;
            done = transferred;
        }
        // A write that moved nothing and was not cancelled would loop for ever.
        if (done == 0) return ERROR_WRITE_FAULT;
        sent += static_cast<int32_t>(done);
    }
    return 0;
}

bool Win32SerialPort::PortWorks(void* handle) const {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(AsHandle(handle), &errors, &status) != 0;
}

Win32SerialPort::PortWait Win32SerialPort::WaitOnPort(void* handle, unsigned long timeout, bool wantRead) {
    const HANDLE h = AsHandle(handle);
    // SetCommMask first: it clears what was seen before, and a byte that
    // arrives between the count below and WaitCommEvent is still reported.
    const DWORD mask = EV_ERR | (wantRead ? EV_RXCHAR : 0);
    if (!SetCommMask(h, mask)) return PortWorks(h) ? PortWait::Unavailable : PortWait::Woken;
    if (wantRead) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &errors, &status) || status.cbInQue > 0) return PortWait::Woken;
    }
    OVERLAPPED ov{};
    ov.hEvent = state_->wait;
    ResetEvent(ov.hEvent);
    DWORD seen = 0;
    if (WaitCommEvent(h, &seen, &ov)) return PortWait::Woken;
    if (GetLastError() != ERROR_IO_PENDING) return PortWorks(h) ? PortWait::Unavailable : PortWait::Woken;

    const HANDLE wait[2] = {state_->wait, state_->wake};
    const DWORD r = WaitForMultipleObjects(2, wait, FALSE, timeout);
    if (r == WAIT_OBJECT_0) {
        DWORD n = 0;
        if (GetOverlappedResult(h, &ov, &n, FALSE)) return PortWait::Woken;
        // Completed as cancelled though nobody cancelled it: the driver
        // cannot wait (Wine on a pseudo-terminal). A port that fails the
        // count is gone instead, which the receive phase reports.
        return (GetLastError() == ERROR_OPERATION_ABORTED && PortWorks(h)) ? PortWait::Unavailable : PortWait::Woken;
    }
    // Woken or timed out: end the wait before its OVERLAPPED goes out of scope.
    CancelIoEx(h, &ov);
    DWORD n = 0;
    GetOverlappedResult(h, &ov, &n, TRUE);
    return PortWait::Woken;
}

bool Win32SerialPort::WaitEvents(int timeoutMs, bool watchPort, bool wantRead) {
    if (!state_->wake) return false;
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    void* const h = handle_.load(std::memory_order_acquire);
    bool waited = true;
    if (watchPort && h != INVALID_HANDLE_VALUE) {
        if (waitUnavailable_.load(std::memory_order_acquire)) return false;
        if (WaitOnPort(h, timeout, wantRead) == PortWait::Unavailable) {
            waitUnavailable_.store(true, std::memory_order_release);
            waited = false;
        }
    } else {
        WaitForSingleObject(state_->wake, timeout);
    }
    // An exchange, not a store: it reads the last Wake's flag, and with it
    // everything that caller published before it.
    wakePending_.exchange(false, std::memory_order_acq_rel);
    return waited;
}

void Win32SerialPort::Wake() {
    if (!state_->wake || wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    SetEvent(state_->wake);
}

void Win32SerialPort::CancelIo() { SetEvent(state_->cancel); }

void Win32SerialPort::Close() {
    SetEvent(state_->cancel);
    const HANDLE h = AsHandle(handle_.exchange(INVALID_HANDLE_VALUE, std::memory_order_acq_rel));
    if (h == INVALID_HANDLE_VALUE) return;
    CloseHandle(h);  // also ends any overlapped call still pending on it
}

std::string Win32SerialPort::MessageText(int error) const { return Win32MessageText(error); }

std::string Win32MessageText(int error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 && text ? Trimmed(Utf8(text, static_cast<int>(n))) : std::string();
    if (text) LocalFree(text);
    return message.empty() ? "Unknown error " + std::to_string(error) : message;
}

std::string Win32OpenAdvice(const std::string& portName, int error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return portName +
                   " is in use by another program (a terminal, serial monitor or upload tool): close it, "
                   "then connect again.";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "There is no port " + portName +
                   " now: check that the board is plugged in, and which COM number Windows gave it (Device "
                   "Manager, Ports (COM & LPT)).";
        default: return {};
    }
}

std::string Win32SerialPort::Advice(const std::string& path, int error) const {
    const std::string name = path.rfind(kDevicePrefix, 0) == 0 ? path.substr(kDevicePrefix.size()) : path;
    return Win32OpenAdvice(name, error);
}

bool Win32SerialPort::SetBreak(bool on) {
    const HANDLE h = AsHandle(handle_.load(std::memory_order_acquire));
    return (on ? SetCommBreak(h) : ClearCommBreak(h)) != 0;
}

bool Win32SerialPort::SetDtr(bool on) {
    if (!EscapeCommFunction(AsHandle(handle_.load(std::memory_order_acquire)), on ? SETDTR : CLRDTR)) return false;
    dtr_.store(on, std::memory_order_release);
    return true;
}

bool Win32SerialPort::SetRts(bool on) {
    if (!EscapeCommFunction(AsHandle(handle_.load(std::memory_order_acquire)), on ? SETRTS : CLRRTS)) return false;
    rts_.store(on, std::memory_order_release);
    return true;
}

bool Win32SerialPort::ReadModemLines(ModemLines& out) {
    DWORD status = 0;
    if (!GetCommModemStatus(AsHandle(handle_.load(std::memory_order_acquire)), &status)) return false;
    out.cts = status & MS_CTS_ON;
    out.dsr = status & MS_DSR_ON;
    // Windows reports no output levels; the levels asked for last stand in.
    out.dtr = dtr_.load(std::memory_order_acquire);
    out.rts = rts_.load(std::memory_order_acquire);
    return true;
}

}  // namespace vx
