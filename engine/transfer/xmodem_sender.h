#pragma once
// XMODEM send: the terminal sends a file, the device receives it. A board
// that announced "XMODEM RECEIVE" is first given CAN (it answers ACK) and,
// once the file is chosen, the command line; a plain receiver is sent the
// blocks when it asks. CRC blocks when the device asks with 'C', checksum
// blocks when it asks with NAK.
#include <cstdint>
#include <optional>
#include <string>

#include "transfer/xmodem_link.h"

namespace vx {

// The file chooser of the XMODEM send.
FileDialogSpec XmodemLoadDialog();

class XmodemSender final : public XmodemLink {
public:
    explicit XmodemSender(const TransferParts& parts) : XmodemLink(parts) {}

    void Start() override;
    bool Busy() const override { return phase_ != Phase::Idle; }
    void Abandon() override;
    void FileAnswered(const std::optional<std::string>& path, bool written) override;

private:
    enum class Phase {
        Idle,
        AwaitCanAck,
        Choosing,
        AwaitNak,
        CrcQuiet,
        AwaitBlockAck,
        AwaitEotAck,
    };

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

    bool Parked() const override { return phase_ == Phase::Choosing; }
    Millis PhaseTimeout() const override;
    bool EndsBefore(uint8_t b) override;
    void OnByte(uint8_t b) override;
    void OnTimeout() override;
    void EndOnLostLink() override;
    void Enter(Phase phase);

    // The device answered the CAN with ACK (a board that wants the command
    // line), or a receiver asked for the first block of this kind.
    void ReceiverAsked(xmodem::BlockCheckKind kind);
    // Asks for the file; FileAnswered starts the blocks, or the command line.
    void Choose();
    // Takes what waits in RxBuffer: the kind of the last ask when nothing
    // but asks (NAK, C) waited.
    std::optional<xmodem::BlockCheckKind> TakeWaitingAsks();
    std::string FailureWords(Failure why) const;
    void NextBlockOrEnd();
    void CurrentBlock();
    void AgainOrGiveUp();
    void Eot();
    void Cancel();
    void Fail(Failure why);
    std::string Place() const;
    // The EOT went and the device took it (or said nothing at all).
    void Done(std::string_view shown);
    void Finish();

    Phase phase_ = Phase::Idle;
    std::string data_;
    size_t pos_ = 0;
    uint8_t number_ = 0;
    int tries_ = 0;               // transmissions of the current block or EOT
    bool heardAny_ = false;       // the device answered any of them with something
    bool receiverAsked_ = false;  // a receiver asked for the first block before the file was chosen
    Heard heard_;                 // since the current block (or the start) went
    xmodem::BlockCheckKind kind_ = xmodem::BlockCheckKind::Checksum;
    xmodem::Block block_{};
};

}  // namespace vx
