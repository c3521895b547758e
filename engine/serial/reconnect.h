#pragma once
// Waiting for a port that went away (a board reset, unplugged, re-plugged)
// and opening it again by itself, with the rate, format and flow control it
// had, without a dialog. Time comes from the caller's tick; whether the path
// exists and the open itself are handed in, so tests run it on a manual
// clock against a scripted device.
#include <cstdint>
#include <functional>
#include <string>

#include <optional>

#include "common/clock.h"
#include "serial/connection.h"
#include "serial/link_state.h"
#include "serial/port_identity.h"

namespace vx {

// What a failed open means for waiting: the device is not there (wait for
// its path again), or it is there but refused (udev still setting group and
// mode, or busy: try again shortly). The error is the platform's own:
// errno on POSIX, GetLastError() on Windows (where 5, a port another
// program holds, is EIO's number), so each platform classifies its own.
enum class OpenRefusal { Gone, Refused };
OpenRefusal ClassifyOpenError(int error);
// The network port's own errors that mean "gone" (the same on every system).
bool NetworkPortGone(int error);

class Reconnector {
public:
    // udev sets the group and mode a moment after the node appears.
    static constexpr Millis kSettleMs = 300;
    static constexpr Millis kPollMs = 100;
    static constexpr Millis kRetryMs = 1000;
    // Refused opens tried per appearance of the path; then it waits for
    // the path to go and come back.
    static constexpr int kMaxRefusedOpens = 5;

    enum class State {
        Idle,
        WaitingForPath,  // polls for the path
        Opening,         // the path is there; the open is due at openDue_
        WaitingForGone,  // the present path kept refusing: wait for a re-plug
        StrangerThere,   // another device has the path: wait for it to go
    };

    using PathExists = std::function<bool(const std::string& path)>;
    // 0 when the link went online, kOpening while an open in the background
    // goes on (it is asked again at each tick, and nothing else is asked
    // meanwhile), else the error number.
    using TryOpen = std::function<int(const Connection& target)>;
    static constexpr int kOpening = -1;
    using Identify = std::function<PortIdentity(const std::string& path)>;

    Reconnector(PathExists exists, TryOpen open, Identify identify)
        : exists_(std::move(exists)), open_(std::move(open)), identify_(std::move(identify)) {}

    // Begins waiting for target's path. A path already there is opened
    // after the settle time, if the device there is `device` (nothing:
    // whatever device comes, as for a port the user named but never opened).
    void Start(const Connection& target, Millis now, std::optional<PortIdentity> device = std::nullopt);
    // Stops waiting: a disconnect on purpose, Ctrl+Space while waiting,
    // auto reconnect turned off, exit.
    void Stop();
    // Every tick. True when the link came back in this call.
    bool Tick(Millis now);

    bool Waiting() const { return state_ != State::Idle; }
    State CurrentState() const { return state_; }
    const Connection& Target() const { return target_; }
    // The error of the last failed open, 0 when none failed since Start.
    int LastError() const { return lastError_; }
    int OpensTried() const { return opensTried_; }
    // The device the waiting is for; nothing when any will do.
    const std::optional<PortIdentity>& Device() const { return device_; }

private:
    void PathSeen(Millis now);
    bool TheDeviceIsThere(const std::string& path) const;

    PathExists exists_;
    TryOpen open_;
    Identify identify_;
    std::optional<PortIdentity> device_;
    State state_ = State::Idle;
    Connection target_;
    Millis nextPoll_ = 0;
    Millis openDue_ = 0;
    int refused_ = 0;
    bool opening_ = false;  // an open in the background goes on
    int lastError_ = 0;
    int opensTried_ = 0;
};

// "waiting for /dev/ttyACM0"
std::string WaitingText(const std::string& port);
// "connecting to rfc2217://pi:2217 …" while a background open runs, and
// after a cancel "stopped connecting to rfc2217://pi:2217".
std::string ConnectingText(const std::string& port);
std::string StoppedConnectingText(const std::string& port);
// "waiting for /dev/ttyACM0: another device is there now"
std::string StrangerText(const std::string& port);

}  // namespace vx
