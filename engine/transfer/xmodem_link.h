#pragma once
// What the XMODEM sender and receiver share: 128-byte blocks over a link
// that the transfer alone reads while it runs, stepped by the transfer
// timer. Every step takes what the device has sent so far, answers it and
// returns, so the window, the other timers and Ctrl+C stay alive for the
// whole transfer.
//
// Every phase waits for one thing with one time-out, measured on the clock
// from the last event (a byte taken or sent), so a step may come every few
// milliseconds or on every arrival without changing what times out when.
// A lost or damaged byte costs a retry, not the transfer: both sides retry
// a block up to kMaxTries times, and a transfer that does fail says why in
// a message box. Two CANs in a row from the device end it.
//
// A transfer belongs to the link it started on: when that link goes away
// the transfer ends at once and nothing of it reaches the next link.
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/transfer.h"
#include "transfer/xmodem_block.h"

namespace vx {

class XmodemLink : public Transfer {
public:
    static constexpr Millis kReplyTimeoutMs = 3000;  // ACK, NAK, the next block
    static constexpr Millis kInBlockTimeoutMs = 50;  // between the bytes of a block
    static constexpr Millis kPurgeLimitMs = 3000;    // a bad block's tail is dropped for at most this
    // How long a receive waits for a first block after asking with 'C'
    // before it asks a checksum-only sender with NAK.
    static constexpr Millis kCrcAskMs = 1000;
    // A 'C' asks for CRC blocks only when the line stays quiet after it: a
    // board that echoes the command line sends the C of "RECEIVE" too.
    static constexpr Millis kCrcQuietMs = 50;
    // Quiet after EOT that ends a send unconfirmed: longer than a receiver
    // waits before it asks again for a block (lrzsz: 5 s), so a lost EOT is
    // seen. Any byte of the device's own output ends it sooner.
    static constexpr Millis kEotQuietMs = 6000;
    static constexpr int kMaxTries = 10;  // per block, both ways
    static constexpr Millis kStepBudgetMs = 20;

    void Step() final;
    std::optional<FileAsk> TakeFileAsk() final;
    bool AwaitsFile() const final { return asked_ && Parked(); }

protected:
    explicit XmodemLink(const TransferParts& parts)
        : clock_(parts.clock),
          rings_(parts.rings),
          link_(parts.link),
          requests_(parts.requests),
          text_(parts.text),
          report_(parts.report) {}

    // Why a transfer gave up; the end of its message.
    enum class Failure { NoAnswer, TooManyErrors, CancelledByDevice, OutOfStep, TooLarge, LinkLost };
    static std::string FailureText(Failure why);
    static const char* KindName(xmodem::BlockCheckKind kind);

    // --- what each side says about its phase ---
    // Waits for its file: reads nothing, and a lost link is seen when the
    // answer comes.
    virtual bool Parked() const = 0;
    virtual Millis PhaseTimeout() const = 0;
    // The byte ends the transfer and stays for the screen (the device's
    // own output after the end).
    virtual bool EndsBefore(uint8_t /*b*/) { return false; }
    virtual void OnByte(uint8_t b) = 0;
    virtual void OnTimeout() = 0;
    virtual void EndOnLostLink() = 0;

    // The link the transfer starts on; the CAN count starts again.
    void Bind();
    // The link the transfer started on is gone (or was replaced).
    bool LinkGone() const;
    // What is left of a lost link: nothing more goes out, and its bytes are
    // dropped while no other link is up.
    void DropLostLink();
    // The phase's time-out starts again from now.
    void Restart() { waitSince_ = clock_.Now(); }
    // A second CAN in a row from the device ends the transfer.
    bool DeviceCancelled(uint8_t b);
    // The question the next TakeFileAsk hands out.
    void Ask(FileAsk ask);
    void Show(std::string_view text) { text_.PutText(text); }
    void Send(std::string_view bytes) { rings_.SendText(bytes); }
    void SendByte(uint8_t b);

    Clock& clock_;
    ByteRings& rings_;
    LinkStatus& link_;
    TransferRequests& requests_;
    TextOutput& text_;
    TransferReport& report_;

private:
    // Runs the current phase once; false when it can only wait.
    bool RunPhase();

    Millis waitSince_ = 0;
    Millis linkSince_ = 0;  // the ConnectStamp of the link the transfer runs on
    bool lastWasCan_ = false;
    std::optional<FileAsk> ask_;
    bool asked_ = false;
};

// Texts both sides show on the screen.
namespace xmodem_text {
// Erases the progress count.
inline constexpr std::string_view kEraseCount = "                \r";
}  // namespace xmodem_text

}  // namespace vx
