#pragma once
// XMODEM send and receive with 128-byte blocks, run as a state machine that
// the transfer tick steps: every step takes what the device has sent so
// far, answers it and returns, so the window, the other timers and Ctrl+C
// stay alive for the whole transfer.
//
// Every phase waits for one thing with one time-out, measured on the clock
// from the last event (a byte taken or sent), so a step may come every few
// milliseconds or on every arrival without changing what times out when.
// A lost or damaged byte costs a retry, not the transfer: both sides retry
// a block up to kMaxTries times, and a transfer that does fail says why in
// a message box. A send uses CRC blocks when the device asks with 'C',
// checksum blocks when it asks with NAK; a receive asks with 'C' first when
// the user chose CRC.
//
// A transfer belongs to the link it started on: when that link goes away
// the transfer ends at once and nothing of it reaches the next link.
//
// Requests come from the receive pump (its TransferRequests) and are closed
// here when their transfer ends; while one is open, this engine alone reads
// RxBuffer.
#include <cstdint>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "common/status_note.h"
#include "common/text_output.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "transfer/transfer_requests.h"
#include "transfer/xmodem_block.h"

namespace vx {

// The file choosers of the XMODEM send and receive.
FileDialogSpec XmodemLoadDialog();
// The save chooser, its name field holding name.
FileDialogSpec XmodemSaveDialog(std::string name);

// What a receive saves: the data without the NUL and SUB padding that ends
// its last block, ending in CR LF.
std::string FinishReceivedText(std::string data);

class XmodemEngine {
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
    static constexpr int kMaxTries = 10;                          // per block, both ways
    static constexpr size_t kMaxReceiveBytes = size_t{16} << 20;  // far beyond any BASIC program
    static constexpr int kStepIntervalMs = 5;                     // transferTimer while a transfer runs
    // What the save chooser suggests before any file was sent or saved.
    static constexpr const char* kDefaultSaveName = "program.bas";
    static constexpr Millis kStepBudgetMs = 20;

    // What a transfer works with: the rings it alone reads and writes while
    // it runs, the requests it takes up and closes, the screen for the
    // block count.
    struct Parts {
        Clock& clock;
        Host& host;
        ByteRings& rings;
        // The link a transfer belongs to: it ends when that one goes.
        LinkStatus& link;
        TransferRequests& requests;
        TextOutput& text;
        StatusNote& note;
    };
    explicit XmodemEngine(const Parts& parts)
        : clock_(parts.clock),
          host_(parts.host),
          rings_(parts.rings),
          link_(parts.link),
          requests_(parts.requests),
          text_(parts.text),
          note_(parts.note) {}

    // A transfer is running (its tick has taken up a request).
    bool Busy() const { return phase_ != Phase::Idle; }
    // The transfer branch of TransferTick should run instead of the paste.
    bool Due() const;
    // One transfer step; starts a pending request when idle. A call made
    // while a step is still running (a dialog's event loop) returns at once.
    void TransferTick();
    // The program ends or the link is closed on purpose: a running or
    // announced transfer ends, and the device is told with CAN CAN so it
    // does not wait. True when there was one (the CANs are queued).
    bool Abandon();

    // The next transfer uses this file instead of asking for one (a remote
    // command: no dialog, and a failure is a note rather than a box).
    // ForgetFile drops it when no transfer took it up.
    void UseFile(std::string path) { given_ = std::move(path); }
    void ForgetFile() { given_.reset(); }
    // How the last transfer ended: serial counts the ends, words are what
    // the note or box said.
    struct Ending {
        uint32_t serial = 0;
        bool ok = false;
        std::string words;
    };
    const Ending& LastEnding() const { return ending_; }

private:
    enum class Phase {
        Idle,
        SendAwaitCanAck,
        SendChoosing,
        SendAwaitNak,
        SendCrcQuiet,
        SendAwaitBlockAck,
        SendAwaitEotAck,
        ReceiveAskCrc,
        ReceiveAwaitBlock,
        ReceiveInBlock,
        ReceivePurge,
        ReceiveSaving,
    };
    // Why a transfer gave up; the end of its message.
    enum class Failure { NoAnswer, TooManyErrors, CancelledByDevice, OutOfStep, TooLarge, LinkLost };
    std::string FailureText(Failure why) const;

    // What the device sent while a send waited for an answer, for the
    // message when the send gives up.
    struct Heard {
        int naks = 0, acks = 0, cans = 0;
        size_t others = 0;
        std::string sample;  // the first of the other bytes
        void Add(uint8_t b);
        bool Empty() const { return naks + acks + cans == 0 && others == 0; }
        std::string Text() const;
    };

    void TakeUpRequest();
    // Runs the current phase once; false when it can only wait.
    bool RunPhase();
    Millis PhaseTimeout() const;
    void OnByte(uint8_t b);
    void OnTimeout();
    void Enter(Phase phase);
    void Show(std::string_view text);
    void Note(std::string text);
    // Every end of a transfer goes through these: Ended notes, Failed
    // shows a box (a note for a given file); both keep the Ending.
    void Record(bool ok, const std::string& words);
    void Ended(bool ok, std::string words);
    void Failed(std::string words);
    void Send(std::string_view bytes);
    void SendByte(uint8_t b);
    // A second CAN in a row from the device ends the transfer.
    bool DeviceCancelled(uint8_t b);
    // The link the transfer started on is gone (or was replaced).
    bool LinkGone() const;
    void EndOnLostLink();
    bool Sending() const;

    // The terminal sends, the device receives.
    void StartSend();
    // The device answered the CAN with ACK (a board that wants the command
    // line), or a receiver asked for the first block of this kind.
    void CanAcknowledged();
    void ReceiverAsked(xmodem::BlockCheckKind kind);
    // The file chooser and the start of the blocks, or of the command line.
    void ChooseAndAnnounce();
    // Takes what waits in RxBuffer: the kind of the last ask when nothing
    // but asks (NAK, C) waited.
    std::optional<xmodem::BlockCheckKind> TakeWaitingAsks();
    std::string SendFailureText(Failure why) const;
    void SendNextBlockOrEnd();
    void SendCurrentBlock();
    void SendAgainOrGiveUp();
    void SendEot();
    // A byte that is not an answer to the EOT: the device's own output.
    bool EndsEotWait(uint8_t b) const;
    void CancelSend();
    void SendFailed(Failure why);
    std::string SendPlace() const;
    // The EOT went and the device took it (or said nothing at all).
    void SendDone(std::string_view shown);
    void FinishSend();

    // The device sends, the terminal receives.
    void StartReceive();
    void ReceiveBlockStart(uint8_t b);
    bool DamagedBlockStart() const;
    void ReceiveBlockByte(uint8_t b);
    void BlockComplete();
    void ReceiveError(bool purge);
    void AskForBlock();
    void CancelReceive();
    void ReceiveFailed(Failure why, std::string detail = {});
    void SaveReceived();
    void FinishReceive();

    Clock& clock_;
    Host& host_;
    ByteRings& rings_;
    LinkStatus& link_;
    TransferRequests& requests_;
    TextOutput& text_;
    StatusNote& note_;
    Phase phase_ = Phase::Idle;
    bool inTick_ = false;
    Millis waitSince_ = 0;
    Millis linkSince_ = 0;  // the ConnectStamp of the link the transfer runs on
    bool lastWasCan_ = false;
    std::optional<std::string> given_;
    Ending ending_;

    // send
    std::string sendData_;
    size_t sendPos_ = 0;
    uint8_t sendNumber_ = 0;
    int sendTries_ = 0;       // transmissions of the current block or EOT
    bool sendHeard_ = false;  // the device answered any of them with something
    bool sendAsked_ = false;  // a receiver asked for the first block before the file was chosen
    Heard heard_;             // since the current block (or the start) went
    xmodem::BlockCheckKind sendKind_ = xmodem::BlockCheckKind::Checksum;
    xmodem::Block sendBlock_{};

    // receive
    std::string received_;
    uint8_t expected_ = 1;
    int errors_ = 0;            // time-outs and bad blocks since the last good block
    bool onlyTimeouts_ = true;  // ... and all of them were silence
    bool heardFrame_ = false;   // the device sent at least one whole block
    size_t noiseBytes_ = 0;     // bytes that started no block
    xmodem::BlockCheckKind receiveKind_ = xmodem::BlockCheckKind::Checksum;
    xmodem::Block block_{};
    size_t blockFill_ = 0;
    Millis purgeSince_ = 0;
    // The name of the file last sent or saved, the save chooser's suggestion.
    std::string lastFileName_ = kDefaultSaveName;
};

}  // namespace vx
