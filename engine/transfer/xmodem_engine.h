#pragma once
// XMODEM send and receive with 128-byte checksum blocks, run as a state
// machine that the transfer tick steps: every step takes what the device has
// sent so far, answers it and returns, so the window, the other timers and
// Ctrl+C stay alive for the whole transfer.
//
// Requests come from the receive pump (its TransferRequests) and are closed
// here when their transfer ends; while one is open, this engine alone reads
// RxBuffer.
#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "transfer/xmodem_block.h"

namespace vx {

class Terminal;

// The file choosers of the XMODEM send and receive.
FileDialogSpec XmodemLoadDialog();
FileDialogSpec XmodemSaveDialog();

// What a receive saves: the data without its trailing NULs, ending in CR LF.
std::string FinishReceivedText(std::string data);

class XmodemEngine {
public:
    static constexpr Millis kReplyTimeoutMs = 3000;    // ACK, NAK, the next block
    static constexpr Millis kInBlockTimeoutMs = 50;    // between the bytes of a block
    static constexpr Millis kPurgeLimitMs = 3000;      // a bad block's tail is dropped for at most this
    static constexpr int kMaxTries = 10;               // per block, both ways
    static constexpr int kStepIntervalMs = 5;          // transferTimer while a transfer runs
    static constexpr Millis kStepBudgetMs = 20;

    explicit XmodemEngine(Terminal& term) : term_(term) {}

    // A transfer is running (its tick has taken up a request).
    bool Busy() const { return phase_ != Phase::Idle; }
    // The transfer branch of TransferTick should run instead of the paste.
    bool Due() const;
    // One transfer step; starts a pending request when idle. A call made
    // while a step is still running (a dialog's event loop) returns at once.
    void TransferTick();

private:
    enum class Phase {
        Idle,
        SendAwaitCanAck,
        SendAwaitNak,
        SendAwaitBlockAck,
        ReceiveAwaitBlock,
        ReceiveInBlock,
        ReceivePurge,
    };
    enum class Wait { Byte, Pending, TimedOut };

    void TakeUpRequest();
    // Runs the current phase once; false when it can only wait.
    bool RunPhase();
    Wait NextByte(Millis timeout, uint8_t& b);
    void Restamp();
    void Show(std::string_view text);
    void Send(std::string_view bytes);
    void SendByte(uint8_t b);

    // The terminal sends, the device receives.
    void StartSend();
    bool SendAwaitCanAck();
    void ChooseAndAnnounce();
    bool SendAwaitNak();
    void SendNextBlockOrEnd();
    void SendCurrentBlock();
    bool SendAwaitBlockAck();
    void SendEnd();
    void FinishSend();

    // The device sends, the terminal receives.
    void StartReceive();
    bool ReceiveAwaitBlock();
    bool ReceiveInBlock();
    void BlockComplete();
    void BadBlock(bool purge);
    bool ReceivePurge();
    void AskForBlock();
    void CancelReceive();
    void SaveReceived();
    void FinishReceive();

    Terminal& term_;
    Phase phase_ = Phase::Idle;
    bool inTick_ = false;
    Millis waitSince_ = 0;

    // send
    std::string sendData_;
    size_t sendPos_ = 0;
    uint8_t sendNumber_ = 0;
    int sendTries_ = 0;
    bool sendFailed_ = false;
    xmodem::Block sendBlock_{};

    // receive
    std::string received_;
    uint8_t expected_ = 1;
    int badTries_ = 0;
    xmodem::Block block_{};
    size_t blockFill_ = 0;
    Millis purgeSince_ = 0;
};

}  // namespace vx
