#pragma once
// XMODEM receive: the device sends a file, the terminal receives it. Asks
// with 'C' for CRC blocks first when the user chose CRC (NAK after a quiet
// second), with NAK otherwise. After the EOT the file is handed out to be
// saved (FileAsk); the transfer ends when the answer says where it went.
#include <cstdint>
#include <optional>
#include <string>

#include "transfer/xmodem_link.h"

namespace vx {

// The save chooser, its name field holding name.
FileDialogSpec XmodemSaveDialog(std::string name);

// What a receive saves: the data without the NUL and SUB padding that ends
// its last block, ending in CR LF.
std::string FinishReceivedText(std::string data);

class XmodemReceiver final : public XmodemLink {
public:
    static constexpr size_t kMaxReceiveBytes = size_t{16} << 20;  // far beyond any BASIC program

    explicit XmodemReceiver(const TransferParts& parts) : XmodemLink(parts) {}

    void Start() override;
    bool Busy() const override { return phase_ != Phase::Idle; }
    void Abandon() override;
    void FileAnswered(const std::optional<std::string>& path, bool written) override;

private:
    enum class Phase {
        Idle,
        AskCrc,
        AwaitBlock,
        InBlock,
        Purge,
        Saving,
    };

    bool Parked() const override { return phase_ == Phase::Saving; }
    Millis PhaseTimeout() const override;
    void OnByte(uint8_t b) override;
    void OnTimeout() override;
    void EndOnLostLink() override;
    void Enter(Phase phase);

    // The NoAnswer text says what else the device sent.
    std::string FailureWords(Failure why) const;
    void BlockStart(uint8_t b);
    bool DamagedBlockStart() const;
    void BlockByte(uint8_t b);
    void BlockComplete();
    void Error(bool purge);
    void AskForBlock();
    void Cancel();
    void Fail(Failure why, std::string detail = {});
    // The EOT came: the file is handed out to be saved.
    void Received();
    void Finish();

    Phase phase_ = Phase::Idle;
    std::string received_;
    size_t savedSize_ = 0;  // what the save writes
    uint8_t expected_ = 1;
    int errors_ = 0;            // time-outs and bad blocks since the last good block
    bool onlyTimeouts_ = true;  // ... and all of them were silence
    bool heardFrame_ = false;   // the device sent at least one whole block
    size_t noiseBytes_ = 0;     // bytes that started no block
    xmodem::BlockCheckKind kind_ = xmodem::BlockCheckKind::Checksum;
    xmodem::Block block_{};
    size_t blockFill_ = 0;
    Millis purgeSince_ = 0;
};

}  // namespace vx
