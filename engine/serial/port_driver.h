#pragma once
// Opening and closing the port on the GUI thread. Opening talks to the user
// on the spot: an error box when the port cannot be opened, an
// Abort / Retry / Ignore prompt when a configuration step fails.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/host.h"
#include "serial/link_state.h"
#include "serial/serial_port.h"

namespace vx {

// "8-N-1": data bits, parity letter (empty outside 0..2), stop bits; at
// most 5 characters.
std::string LineFormatText(int32_t dataBits, int32_t parity, int32_t stopBits);

class PortDriver {
public:
    static constexpr int32_t kRxQueueBytes = 32768;
    static constexpr int32_t kTxQueueBytes = 1024;

    PortDriver(Clock& clock, Host& host, SerialPort& port, LinkStatus& link)
        : clock_(clock), host_(host), port_(port), link_(link) {}

    // True when the link went online. The caller then sets what belongs to
    // other parts: the sequence stamp := link.ConnectStamp and RxHold := off.
    bool OpenPort(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                  FlowControl flow = FlowControl::None);
    // The same steps without a word to the user, for reopening a port that
    // came back: 0 when the link went online, else the failing step's error
    // number (the port is then closed again).
    int OpenQuietly(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                    FlowControl flow);
    // The ports there are, as one line ("ports here: ..."), added to the
    // message of a port that could not be opened.
    void SetPresentPorts(std::function<std::string()> presentPorts) { presentPorts_ = std::move(presentPorts); }

    // Takes the link offline, lets the I/O thread leave the port, closes it.
    // Runs whether or not a port is open.
    void ClosePort();

private:
    template <typename Call>
    bool RunStep(const char* step, Call call);
    // Each step through run(step, call), which says whether to go on.
    template <typename Run>
    bool ConfigureSteps(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits, FlowControl flow,
                        const char*& step, Run run);
    void GoOnline(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                  FlowControl flow);
    std::string FailureText(const char* step, int error) const;
    // The present ports' line after an open's failure, or nothing.
    std::string PresentPortsLine() const;

    Clock& clock_;
    Host& host_;
    SerialPort& port_;
    LinkStatus& link_;
    std::string path_;
    std::function<std::string()> presentPorts_;
};

}  // namespace vx
