#pragma once
// Opening and closing the port on the GUI thread. Opening talks to the user
// on the spot: an error box when the port cannot be opened, an
// Abort / Retry / Ignore prompt when a configuration step fails. A port
// whose open may wait (a network server) opens on a thread of its own
// instead, stepped from the GUI thread's tick, which tells the same.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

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
    // A background open still running is cancelled and waited for.
    ~PortDriver();
    PortDriver(const PortDriver&) = delete;
    PortDriver& operator=(const PortDriver&) = delete;

    // True when the link went online. The caller then sets what belongs to
    // other parts: the sequence stamp := link.ConnectStamp and RxHold := off.
    bool OpenPort(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                  FlowControl flow = FlowControl::None);
    // The same steps without a word to the user, for reopening a port that
    // came back: 0 when the link went online, else the failing step's error
    // number (the port is then closed again).
    int OpenQuietly(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                    FlowControl flow);

    // The same steps on a thread of their own. False when the name is
    // refused at once (said in a box unless quiet); else StepOpen, at
    // every tick, tells how it stands. A background open still leaving
    // after a cancel is waited for first.
    bool StartOpen(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                   FlowControl flow, bool quiet);
    enum class OpenStage {
        Idle,      // none runs (a cancelled one has left)
        Running,   // the thread works
        Stopping,  // cancelled, the thread still leaving
        Online,    // the link went online in this call
        Failed,    // told as OpenPort tells it (quiet: OpenError), the port closed
    };
    // GUI thread: takes the thread's result once it is there. A failed
    // step is asked about as OpenPort asks; Retry and Ignore go on in the
    // background (Running).
    OpenStage StepOpen();
    // Stops a background open: the link stays offline and the thread
    // closes the port as it leaves (at the latest after its current wait).
    void CancelOpen();
    // A background open runs, or a cancelled one has not left yet.
    bool Opening() const { return job_ != nullptr; }
    // Cancels a background open and waits until its thread has left (at
    // most its current wait), so the port is the GUI thread's again.
    void WaitForJob();
    // The failing step's error of the last quiet open that failed.
    int OpenError() const { return openError_; }

    // The ports there are, as one line ("ports here: ..."), added to the
    // message of a port that could not be opened.
    void SetPresentPorts(std::function<std::string()> presentPorts) { presentPorts_ = std::move(presentPorts); }

    // Takes the link offline, lets the I/O thread leave the port, closes it.
    // Runs whether or not a port is open.
    void ClosePort();

private:
    // What is being opened, for the steps and for GoOnline.
    struct Request {
        std::string name;
        int32_t baud = 0, dataBits = 0, parity = 0, stopBits = 0;
        FlowControl flow = FlowControl::None;
    };
    // The steps after the open, in order; each returns its error number.
    static constexpr const char* kSteps[] = {"SetupComm", "BuildCommDCB", "SetCommState", "SetCommTimeouts"};
    static constexpr int kStepCount = static_cast<int>(std::size(kSteps));
    int ConfigureStep(int step);
    // A background open: its thread and what it found. failedStep is the
    // step that failed (-1: the open itself).
    struct Job {
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<bool> cancelled{false};
        bool quiet = false;
        bool threw = false;
        int failedStep = kStepCount;  // none
        int error = 0;
    };
    // Runs the open (from < 0) and the steps from `from` on on a new thread.
    void RunInBackground(int from, bool quiet);
    // Joins a thread that has left, and forgets its job.
    void EndJob();

    template <typename Call>
    bool RunStep(const char* step, Call call);
    // Each step through run(step, call), which says whether to go on.
    template <typename Run>
    bool ConfigureSteps(const char*& step, Run run);
    // Takes the link offline, closes the port and keeps the request;
    // false when the name is refused.
    bool Begin(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
               FlowControl flow);
    void GoOnline();
    std::string FailureText(const char* step, int error) const;
    // The present ports' line after an open's failure, or nothing.
    std::string PresentPortsLine() const;

    Clock& clock_;
    Host& host_;
    SerialPort& port_;
    LinkStatus& link_;
    std::string path_;
    Request request_;
    LineSettings settings_;  // what BuildCommDCB made, for SetCommState
    std::function<std::string()> presentPorts_;
    std::unique_ptr<Job> job_;
    int openError_ = 0;
};

}  // namespace vx
