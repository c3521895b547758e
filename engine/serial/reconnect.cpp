/*
 * Runs a polling state machine that waits for a port to come back and reopens it. Start arms it,
 * and each Tick does at most one poll or open attempt for the current state, using the callbacks
 * handed to the constructor. PathSeen is the one way into Opening, from either the path wait or
 * the stranger wait. A successful open returns it to Idle, while a failed one picks the next state
 * by the kind of error.
 */
#include "serial/reconnect.h"

#include "serial/net_socket.h"

namespace vx {

bool NetworkPortGone(int error) {
    switch (error) {
        // A server that is down, or a host that does not answer: the
        // probe says when it is back.
        case kNetRefused:
        case kNetNoAnswer:
        case kNetHostUnknown:
        case kNetClosedByServer: return true;
        default: return false;
    }
}

std::string WaitingText(const std::string& port) { return "waiting for " + port; }

std::string ConnectingText(const std::string& port) { return "connecting to " + port + " \u2026"; }

std::string StoppedConnectingText(const std::string& port) { return "stopped connecting to " + port; }

std::string StrangerText(const std::string& port) { return WaitingText(port) + ": another device is there now"; }

void Reconnector::Start(const Connection& target, Millis now, std::optional<PortIdentity> device) {
    target_ = target;
    device_ = std::move(device);
    state_ = State::WaitingForPath;
    // Due at once, so the first Tick polls without waiting kPollMs.
    nextPoll_ = now;
    refused_ = 0;
    opening_ = false;
    lastError_ = 0;
    opensTried_ = 0;
}

void Reconnector::Stop() {
    state_ = State::Idle;
    opening_ = false;
}

bool Reconnector::TheDeviceIsThere(const std::string& path) const {
    // Without a wanted device the test short-circuits and identify_ is not called.
    return !device_ || MatchPort(*device_, identify_(path)) == PortMatch::Same;
}

void Reconnector::PathSeen(Millis now) {
    state_ = State::Opening;
    // A path seen at 1000 is opened no earlier than 1300.
    openDue_ = now + kSettleMs;
    refused_ = 0;
}

bool Reconnector::Tick(Millis now) {
    switch (state_) {
        case State::Idle: return false;
        case State::WaitingForPath:
        case State::WaitingForGone: {
            if (now < nextPoll_) return false;
            nextPoll_ = now + kPollMs;
            const bool there = exists_(target_.port);
            if (state_ == State::WaitingForPath && there) PathSeen(now);
            if (state_ == State::WaitingForGone && !there) state_ = State::WaitingForPath;
            return false;
        }
        case State::StrangerThere: {
            if (now < nextPoll_) return false;
            nextPoll_ = now + kPollMs;
            if (!exists_(target_.port)) {
                state_ = State::WaitingForPath;
            } else if (TheDeviceIsThere(target_.port)) {
                PathSeen(now);
            }
            return false;
        }
        case State::Opening: {
            if (now < openDue_) return false;
            // Skipped while a background open runs, so that open counts as one try however many
            // ticks it takes.
            if (!opening_) {
                if (!exists_(target_.port)) {
                    state_ = State::WaitingForPath;
                    nextPoll_ = now + kPollMs;
                    return false;
                }
                // Asked at the last moment: what is there now is what opens.
                if (!TheDeviceIsThere(target_.port)) {
                    state_ = State::StrangerThere;
                    nextPoll_ = now + kPollMs;
                    return false;
                }
                ++opensTried_;
            }
            const int error = open_(target_);
            opening_ = error == kOpening;
            // openDue_ has already passed, so the next Tick calls open_ again.
            if (opening_) return false;
            if (error == 0) {
                state_ = State::Idle;
                return true;
            }
            lastError_ = error;
            if (ClassifyOpenError(error) == OpenRefusal::Gone) {
                // A node that outlived its device; it goes soon.
                state_ = State::WaitingForPath;
                // If the node is still there at that poll, PathSeen starts a new settle time and
                // clears refused_.
                nextPoll_ = now + kPollMs;
            } else if (++refused_ < kMaxRefusedOpens) {
                openDue_ = now + kRetryMs;
            } else {
                state_ = State::WaitingForGone;
                nextPoll_ = now + kPollMs;
            }
            return false;
        }
    }
    return false;
}

}  // namespace vx
