#include "transfer/xmodem_receiver.h"

namespace vx {

using namespace xmodem;
using xmodem_text::kEraseCount;

namespace {
std::string WriteErrorText(const std::string& path) { return "\r      Exception writing to file " + path + "      \r"; }
}  // namespace

FileDialogSpec XmodemSaveDialog(std::string name) { return {"XModem SAVE", "", "bas", true, std::move(name)}; }

// Senders fill the last block with SUB (lrzsz, most boards) or NUL. No
// BASIC text ends in NUL, so every trailing NUL goes, whole blocks of them
// too; a SUB is padding only in the last block.
std::string FinishReceivedText(std::string data) {
    const size_t lastBlock = data.empty() ? 0 : (data.size() - 1) / kDataSize * kDataSize;
    size_t end = data.size();
    while (end > 0 && (data[end - 1] == '\0' || (end > lastBlock && static_cast<uint8_t>(data[end - 1]) == kSub)))
        --end;
    data.resize(end);
    if (!data.ends_with("\r\n")) data += "\r\n";
    return data;
}

void XmodemReceiver::Start() {
    Bind();
    rings_.DiscardRx();
    if (requests_.ReceiveWithCrc) {
        kind_ = BlockCheckKind::Crc;
        SendByte(kCrcAsk);
        Enter(Phase::AskCrc);
        return;
    }
    kind_ = BlockCheckKind::Checksum;
    SendByte(kNak);
    Enter(Phase::AwaitBlock);
}

void XmodemReceiver::Abandon() {
    received_.clear();
    phase_ = Phase::Idle;
}

void XmodemReceiver::Enter(Phase phase) {
    phase_ = phase;
    Restart();
}

Millis XmodemReceiver::PhaseTimeout() const {
    switch (phase_) {
        case Phase::InBlock:
        case Phase::Purge: return kInBlockTimeoutMs;
        case Phase::AskCrc: return kCrcAskMs;
        default: return kReplyTimeoutMs;
    }
}

std::string XmodemReceiver::FailureWords(Failure why) const {
    if (why != Failure::NoAnswer || noiseBytes_ == 0 || heardFrame_) return FailureText(why);
    return FailureText(why) + " (it sent " + std::to_string(noiseBytes_) + " bytes that were not XMODEM)";
}

void XmodemReceiver::OnByte(uint8_t b) {
    const bool cancelled = DeviceCancelled(b);
    switch (phase_) {
        case Phase::Idle:
        case Phase::Saving: break;
        case Phase::AskCrc:
        case Phase::AwaitBlock:
            if (cancelled) Fail(Failure::CancelledByDevice);
            else if (b != kCan) BlockStart(b);
            break;
        case Phase::InBlock: BlockByte(b); break;
        case Phase::Purge:
            if (!heardFrame_) ++noiseBytes_;
            if (clock_.Now() - purgeSince_ > kPurgeLimitMs) AskForBlock();
            else Enter(Phase::Purge);
            break;
    }
}

void XmodemReceiver::OnTimeout() {
    switch (phase_) {
        case Phase::Idle:
        case Phase::Saving: break;
        case Phase::AskCrc:
            // A checksum-only sender does not know 'C': ask it the old way.
            if (requests_.CancelAsked()) {
                Cancel();
                break;
            }
            kind_ = BlockCheckKind::Checksum;
            AskForBlock();
            break;
        case Phase::AwaitBlock:
            if (requests_.CancelAsked()) {
                Cancel();
                break;
            }
            if (++errors_ >= kMaxTries) {
                Fail(onlyTimeouts_ || !heardFrame_ ? Failure::NoAnswer : Failure::TooManyErrors);
                break;
            }
            AskForBlock();
            break;
        case Phase::InBlock:
            // A short block: the line is quiet already, ask again at once.
            Error(false);
            break;
        case Phase::Purge: AskForBlock(); break;
    }
}

void XmodemReceiver::EndOnLostLink() {
    DropLostLink();
    const size_t block = received_.size() / kDataSize + 1;
    requests_.CloseAll();
    Finish();
    report_.Failed("XMODEM receive stopped at block " + std::to_string(block) + ": " + FailureText(Failure::LinkLost) +
                   ". Nothing was saved.");
}

void XmodemReceiver::BlockStart(uint8_t b) {
    if (b == kSoh) {
        block_[0] = b;
        blockFill_ = 1;
        Enter(Phase::InBlock);
    } else if (b == kEot && !DamagedBlockStart()) {
        // Taken at once: a board may send its prompt right behind the EOT,
        // and that is the screen's.
        Received();
    } else {
        // A block whose SOH was lost or damaged: let the rest pass, then NAK.
        ++noiseBytes_;
        Error(true);
    }
}

// An EOT followed by the expected block number and its complement is a
// block whose SOH the line damaged. Only bytes already here count: the EOT
// is never held back waiting for more.
bool XmodemReceiver::DamagedBlockStart() const {
    const std::span<const uint8_t> next = rings_.RxPeek();
    if (next.empty() || next[0] != expected_) return false;
    return next.size() < 2 || next[1] == static_cast<uint8_t>(255 - expected_);
}

void XmodemReceiver::BlockByte(uint8_t b) {
    block_[blockFill_++] = b;
    if (blockFill_ == FrameSize(kind_)) BlockComplete();
    else Enter(Phase::InBlock);
}

void XmodemReceiver::BlockComplete() {
    heardFrame_ = true;
    if (requests_.CancelAsked()) {
        Cancel();
        return;
    }
    if (CheckBlock(block_, kind_) != BlockCheck::Good) {
        Error(true);
        return;
    }
    const uint8_t number = BlockNumber(block_);
    if (number == expected_) {
        if (received_.size() + kDataSize > kMaxReceiveBytes) {
            Fail(Failure::TooLarge);
            return;
        }
        SendByte(kAck);
        const auto data = BlockData(block_);
        received_.append(reinterpret_cast<const char*>(data.data()), data.size());
        Show("  " + std::to_string(received_.size()) + "\r");
        expected_ = static_cast<uint8_t>(expected_ + 1);
        errors_ = 0;
        onlyTimeouts_ = true;
        Enter(Phase::AwaitBlock);
    } else if (number == static_cast<uint8_t>(expected_ - 1)) {
        // Our ACK of that block was lost: acknowledge it again, keep it once.
        // It counts as an error, so a device repeating it forever is stopped.
        onlyTimeouts_ = false;
        if (++errors_ >= kMaxTries) {
            Fail(Failure::TooManyErrors);
            return;
        }
        SendByte(kAck);
        Enter(Phase::AwaitBlock);
    } else {
        Fail(Failure::OutOfStep, std::to_string(number));
    }
}

void XmodemReceiver::Error(bool purge) {
    onlyTimeouts_ = false;
    if (++errors_ >= kMaxTries) {
        Fail(heardFrame_ ? Failure::TooManyErrors : Failure::NoAnswer);
        return;
    }
    if (!purge) {
        AskForBlock();
        return;
    }
    // Whatever follows a damaged block belongs to it; let it pass first.
    purgeSince_ = clock_.Now();
    Enter(Phase::Purge);
}

void XmodemReceiver::AskForBlock() {
    rings_.DiscardRx();
    SendByte(kNak);
    Enter(Phase::AwaitBlock);
}

// Ctrl+C: the device is told, the user knows why.
void XmodemReceiver::Cancel() {
    const size_t block = received_.size() / kDataSize + 1;
    SendByte(kCan);
    Show(kEraseCount);
    Finish();
    report_.Ended(false, "XMODEM receive cancelled at block " + std::to_string(block) + " (Ctrl+C); nothing was saved");
}

void XmodemReceiver::Fail(Failure why, std::string detail) {
    const size_t block = received_.size() / kDataSize + 1;
    if (why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    std::string text = FailureWords(why);
    if (why == Failure::OutOfStep) text = "the device sent block " + detail + " out of turn";
    Finish();
    report_.Failed("XMODEM receive stopped at block " + std::to_string(block) + ": " + text + ". Nothing was saved.");
}

void XmodemReceiver::Received() {
    SendByte(kAck);
    Show(kEraseCount);
    std::string data = FinishReceivedText(std::move(received_));
    received_.clear();
    savedSize_ = data.size();
    Enter(Phase::Saving);
    Ask({XmodemSaveDialog(report_.LastFileName()), true, std::move(data)});
}

void XmodemReceiver::FileAnswered(const std::optional<std::string>& path, bool written) {
    // Ended while the chooser was open (the port closed, the program closing).
    if (phase_ != Phase::Saving) return;
    if (!path) {
        report_.Ended(false, "XMODEM: " + std::to_string(savedSize_) + " bytes received, not saved");
    } else if (!written) {
        report_.Failed(WriteErrorText(*path));
    } else {
        report_.RememberFile(*path);
        report_.Ended(true, std::string("XMODEM (") + KindName(kind_) + "): saved " + std::to_string(savedSize_) +
                                " bytes to " + *path);
    }
    Finish();
}

void XmodemReceiver::Finish() {
    received_.clear();
    received_.shrink_to_fit();
    requests_.Close(TransferKind::Receive);
    phase_ = Phase::Idle;
}

}  // namespace vx
