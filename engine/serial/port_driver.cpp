#include "serial/port_driver.h"

#include <cerrno>

namespace vx {

namespace {

void CloseQuietly(SerialPort& port) {
    try {
        port.CancelIo();
        port.Close();
    } catch (...) {
    }
}

}  // namespace

std::string LineFormatText(int32_t dataBits, int32_t parity, int32_t stopBits) {
    std::string letter;
    if (parity == kParityNone) letter = "N";
    if (parity == kParityOdd) letter = "O";
    if (parity == kParityEven) letter = "E";
    std::string text = std::to_string(dataBits) + "-" + letter + "-" + std::to_string(stopBits);
    return text.substr(0, 5);
}

std::string PortDriver::FailureText(const char* step, int error) const {
    std::string text = "Serial I/O error: " + port_.CallName(step) + " failed" + "\r" + "(" + std::to_string(error) +
                       ")  \"" + port_.MessageText(error) + "\"";
    text += "\rport: " + path_;
    const std::string advice = port_.Advice(path_, error);
    if (!advice.empty()) text += "\r" + advice;
    return text;
}

std::string PortDriver::PresentPortsLine() const { return presentPorts_ ? "\r" + presentPorts_() : std::string(); }

// One configuration step with the retry prompt: Retry repeats the call,
// Ignore goes on as if it had worked, Abort closes the port.
template <typename Call>
bool PortDriver::RunStep(const char* step, Call call) {
    for (;;) {
        const int error = call();
        if (error == 0) return true;
        const PromptAnswer answer = host_.AskAbortRetryIgnore(FailureText(step, error));
        if (answer == PromptAnswer::Retry) continue;
        if (answer == PromptAnswer::Ignore) return true;
        CloseQuietly(port_);
        return false;
    }
}

template <typename Run>
bool PortDriver::ConfigureSteps(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits, FlowControl flow,
                                const char*& step, Run run) {
    step = "SetupComm";
    if (!run(step, [&] { return port_.SetupQueues(kRxQueueBytes, kTxQueueBytes); })) return false;

    const std::string definition = LineDefinition(baud, dataBits, parity, stopBits);
    LineSettings settings;  // all zero, like a fresh DCB
    step = "BuildCommDCB";
    if (!run(step, [&] { return port_.BuildLineSettings(definition, settings); })) return false;
    settings.flow = flow;

    step = "SetCommState";
    if (!run(step, [&] { return port_.ApplyLineSettings(settings); })) return false;

    step = "SetCommTimeouts";
    return run(step, [&] { return port_.SetTimeouts(); });
}

void PortDriver::GoOnline(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                          FlowControl flow) {
    const Millis now = clock_.Now();
    link_.RxStamp.store(now, std::memory_order_relaxed);
    link_.TxStamp.store(now, std::memory_order_relaxed);
    link_.ConnectStamp = now;
    link_.ModemLinesUntold = true;
    link_.PortName = std::string(name);
    link_.PortBaud = baud;
    link_.Last = {std::string(name), baud, LineFormatText(dataBits, parity, stopBits), flow};
    link_.Good = link_.Last;
    RememberNetworkPort(link_.RecentNetworkPorts, link_.Last.port);
    link_.SetOnlinePortName(name);
    link_.LinkState.store(kOnline, std::memory_order_release);
    // The thread waits without the port while offline.
    link_.WakeIo();
}

bool PortDriver::OpenPort(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                          FlowControl flow) {
    link_.LinkState.store(kOffline, std::memory_order_release);
    CloseQuietly(port_);
    const char* step = "CreateFile";
    try {
        path_ = port_.DevicePath(name);
        if (const std::string refusal = port_.Refusal(path_); !refusal.empty()) {
            host_.ShowError("Serial I/O error: " + port_.CallName(step) + " refused\r" + refusal + "\rport: " + path_ +
                            PresentPortsLine());
            return false;
        }
        const int error = port_.Open(path_);
        if (error != 0) {
            host_.ShowError(FailureText(step, error) + PresentPortsLine());
            return false;
        }
        const auto prompted = [this](const char* s, auto call) { return RunStep(s, call); };
        if (!ConfigureSteps(baud, dataBits, parity, stopBits, flow, step, prompted)) return false;
        GoOnline(name, baud, dataBits, parity, stopBits, flow);
        return true;
    } catch (...) {
        CloseQuietly(port_);
        host_.ShowError("Serial I/O error: " + port_.CallName(step) + " exception");
        return false;
    }
}

int PortDriver::OpenQuietly(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                            FlowControl flow) {
    link_.LinkState.store(kOffline, std::memory_order_release);
    CloseQuietly(port_);
    try {
        path_ = port_.DevicePath(name);
        if (!port_.Refusal(path_).empty()) return EINVAL;
        int error = port_.Open(path_);
        if (error != 0) return error;
        const char* step = "CreateFile";
        const auto silent = [&error](const char*, auto call) { return (error = call()) == 0; };
        if (!ConfigureSteps(baud, dataBits, parity, stopBits, flow, step, silent)) {
            CloseQuietly(port_);
            return error;
        }
        GoOnline(name, baud, dataBits, parity, stopBits, flow);
        return 0;
    } catch (...) {
        CloseQuietly(port_);
        return EIO;
    }
}

void PortDriver::ClosePort() {
    link_.LinkState.store(kOffline, std::memory_order_release);
    // A write held up by a device that stopped reading gives up now.
    port_.CancelIo();
    link_.IoAckCount.store(3, std::memory_order_release);
    link_.WaitForAck(clock_);
    link_.BusyFunction.store(kBusyClose, std::memory_order_release);
    CloseQuietly(port_);
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
    link_.PortName.clear();
    link_.PortBaud = 0;
}

}  // namespace vx
