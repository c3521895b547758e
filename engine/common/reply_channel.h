#pragma once
// How the interpreters answer the device (cursor report, size reply, ACK):
// only while online and no paste runs, through the transmit queue.
#include <string_view>

namespace vx {

class ReplyChannel {
public:
    virtual ~ReplyChannel() = default;
    virtual bool CanReply() const = 0;
    // Queues s; a refused send loses the reply silently.
    virtual void Reply(std::string_view s) = 0;
    // A reply was refused in the running drain, which therefore ends: the
    // interpreters carry out no further sequence.
    virtual bool ReplyRefused() const { return false; }
};

}  // namespace vx
