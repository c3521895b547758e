#include "serial/port_driver.h"

#include <cerrno>
#include <chrono>

namespace vx {

namespace {

// Swallows exceptions, because it also runs inside catch blocks, where a second throw would escape
// the caller. Pending I/O is cancelled before the close.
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
    // 8, kParityNone and 1 give "8-N-1"; an unknown parity leaves the letter out, as in "8--1".
    // The cut matters only for longer numbers: 10 data bits would give "10-N-".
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
        // Abort closes here because OpenPort returns at once when a step says stop.
        CloseQuietly(port_);
        return false;
    }
}

int PortDriver::ConfigureStep(int step) {
    const Request& r = request_;
    switch (step) {
        case 0: return port_.SetupQueues(kRxQueueBytes, kTxQueueBytes);
        case 1: {
            settings_ = {};  // all zero, like a fresh DCB
            const int error =
                port_.BuildLineSettings(LineDefinition(r.baud, r.dataBits, r.parity, r.stopBits), settings_);
            settings_.flow = r.flow;
            return error;
        }
        case 2: return port_.ApplyLineSettings(settings_);
        default: return port_.SetTimeouts();
    }
}

template <typename Run>
bool PortDriver::ConfigureSteps(const char*& step, Run run) {
    for (int i = 0; i < kStepCount; ++i) {
        step = kSteps[i];
        if (!run(step, [this, i] { return ConfigureStep(i); })) return false;
    }
    return true;
}

bool PortDriver::Begin(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                       FlowControl flow) {
    WaitForJob();
    link_.LinkState.store(kOffline, std::memory_order_release);
    CloseQuietly(port_);
    request_ = {std::string(name), baud, dataBits, parity, stopBits, flow};
    path_ = port_.DevicePath(name);
    return port_.Refusal(path_).empty();
}

void PortDriver::GoOnline() {
    const Request& r = request_;
    const Millis now = clock_.Now();
    link_.RxStamp.store(now, std::memory_order_relaxed);
    link_.TxStamp.store(now, std::memory_order_relaxed);
    link_.ConnectStamp = now;
    link_.ModemLinesUntold = true;
    link_.PortName = r.name;
    link_.PortBaud = r.baud;
    link_.Last = {r.name, r.baud, LineFormatText(r.dataBits, r.parity, r.stopBits), r.flow};
    link_.Good = link_.Last;
    RememberNetworkPort(link_.RecentNetworkPorts, link_.Last.port);
    link_.SetOnlinePortName(r.name);
    link_.LinkState.store(kOnline, std::memory_order_release);
    // The thread waits without the port while offline.
    link_.WakeIo();
}

bool PortDriver::OpenPort(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                          FlowControl flow) {
    const char* step = "CreateFile";
    try {
        if (!Begin(name, baud, dataBits, parity, stopBits, flow)) {
            host_.ShowError("Serial I/O error: " + port_.CallName(step) + " refused\r" + port_.Refusal(path_) +
                            "\rport: " + path_ + PresentPortsLine());
            return false;
        }
        const int error = port_.Open(path_);
        if (error != 0) {
            host_.ShowError(FailureText(step, error) + PresentPortsLine());
            return false;
        }
        const auto prompted = [this](const char* s, auto call) { return RunStep(s, call); };
        if (!ConfigureSteps(step, prompted)) return false;
        GoOnline();
        return true;
    } catch (...) {
        CloseQuietly(port_);
        host_.ShowError("Serial I/O error: " + port_.CallName(step) + " exception");
        return false;
    }
}

int PortDriver::OpenQuietly(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                            FlowControl flow) {
    try {
        if (!Begin(name, baud, dataBits, parity, stopBits, flow)) return EINVAL;
        int error = port_.Open(path_);
        if (error != 0) return error;
        const char* step = "CreateFile";
        const auto silent = [&error](const char*, auto call) { return (error = call()) == 0; };
        if (!ConfigureSteps(step, silent)) {
            CloseQuietly(port_);
            return error;
        }
        GoOnline();
        return 0;
    } catch (...) {
        CloseQuietly(port_);
        return EIO;
    }
}

// ------------------------------------------------------ the background open

PortDriver::~PortDriver() { WaitForJob(); }

bool PortDriver::StartOpen(std::string_view name, int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits,
                           FlowControl flow, bool quiet) {
    openError_ = 0;
    try {
        if (!Begin(name, baud, dataBits, parity, stopBits, flow)) {
            openError_ = EINVAL;
            if (!quiet)
                host_.ShowError("Serial I/O error: " + port_.CallName("CreateFile") + " refused\r" +
                                port_.Refusal(path_) + "\rport: " + path_ + PresentPortsLine());
            return false;
        }
    } catch (...) {
        openError_ = EIO;
        if (!quiet) host_.ShowError("Serial I/O error: " + port_.CallName("CreateFile") + " exception");
        return false;
    }
    RunInBackground(-1, quiet);
    return true;
}

// The thread owns the port until it sets done; the GUI thread only cancels
// meanwhile. What it leaves in the port and the job is the GUI thread's
// after the join.
void PortDriver::RunInBackground(int from, bool quiet) {
    auto job = std::make_unique<Job>();
    job->quiet = quiet;
    Job* j = job.get();
    job_ = std::move(job);
    const auto body = [this, j, from] {
        int at = from;
        int error = 0;
        try {
            if (at < 0 && (error = port_.Open(path_)) == 0) at = 0;
            while (error == 0 && at >= 0 && at < kStepCount && !j->cancelled.load(std::memory_order_acquire))
                if ((error = ConfigureStep(at)) == 0) ++at;
        } catch (...) {
            j->threw = true;
            error = EIO;
        }
        j->failedStep = error != 0 ? at : kStepCount;
        j->error = error;
        const bool failed = error != 0 || j->cancelled.load(std::memory_order_acquire);
        if (failed && (j->cancelled.load(std::memory_order_acquire) || j->quiet || at < 0 || j->threw))
            CloseQuietly(port_);
        j->done.store(true, std::memory_order_release);
    };
    try {
        j->thread = std::thread(body);
    } catch (...) {
        j->failedStep = -1;
        j->error = EAGAIN;
        j->done.store(true, std::memory_order_release);
    }
}

void PortDriver::EndJob() {
    if (job_ && job_->thread.joinable()) job_->thread.join();
    job_.reset();
}

void PortDriver::CancelOpen() {
    if (!job_) return;
    job_->cancelled.store(true, std::memory_order_release);
    port_.CancelIo();
    port_.Wake();
}

void PortDriver::WaitForJob() {
    if (!job_) return;
    job_->cancelled.store(true, std::memory_order_release);
    // The open may clear a cancel it had not reached yet: it is said again
    // until the thread has left.
    while (!job_->done.load(std::memory_order_acquire)) {
        port_.CancelIo();
        port_.Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EndJob();
    CloseQuietly(port_);
}

PortDriver::OpenStage PortDriver::StepOpen() {
    if (!job_) return OpenStage::Idle;
    Job& j = *job_;
    if (!j.done.load(std::memory_order_acquire)) {
        if (!j.cancelled.load(std::memory_order_acquire)) return OpenStage::Running;
        CancelOpen();
        return OpenStage::Stopping;
    }
    const bool cancelled = j.cancelled.load(std::memory_order_acquire);
    const bool quiet = j.quiet, threw = j.threw;
    const int failed = j.failedStep, error = j.error;
    EndJob();
    if (cancelled) {
        // A cancel that came after the thread's last look at it.
        CloseQuietly(port_);
        return OpenStage::Idle;
    }
    if (failed == kStepCount) {
        GoOnline();
        return OpenStage::Online;
    }
    openError_ = error;
    if (quiet) return OpenStage::Failed;
    const char* step = failed < 0 ? "CreateFile" : kSteps[failed];
    if (threw) {
        host_.ShowError("Serial I/O error: " + port_.CallName(step) + " exception");
        return OpenStage::Failed;
    }
    if (failed < 0) {
        host_.ShowError(FailureText(step, error) + PresentPortsLine());
        return OpenStage::Failed;
    }
    const PromptAnswer answer = host_.AskAbortRetryIgnore(FailureText(step, error));
    const int next = answer == PromptAnswer::Retry ? failed : failed + 1;
    if (answer == PromptAnswer::Abort) {
        CloseQuietly(port_);
        return OpenStage::Failed;
    }
    if (next == kStepCount) {
        GoOnline();
        return OpenStage::Online;
    }
    RunInBackground(next, false);
    return OpenStage::Running;
}

void PortDriver::ClosePort() {
    WaitForJob();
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
