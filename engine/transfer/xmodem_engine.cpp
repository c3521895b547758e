#include "transfer/xmodem_engine.h"

#include <cstdio>
#include <string_view>

#include "terminal/terminal.h"
#include "transfer/prepare_text.h"
#include "common/platform_files.h"

namespace vx {

using namespace xmodem;

namespace {
constexpr std::string_view kReceiveCommand = "XMODEM RECEIVE\r";
constexpr std::string_view kWaitText = "  wait...\r";
constexpr std::string_view kDoneText = "  done          \r";
constexpr std::string_view kDoneUnconfirmedText = "  done (no ACK) \r";
// Erases the progress count.
constexpr std::string_view kEraseCount = "                \r";
// Two in a row: what a receiver or sender takes as "stop".
constexpr std::string_view kCanCan = "\x18\x18";
constexpr std::string_view kIndent = "      ";

std::string ReadErrorText(const std::string& path) {
    return "\r      Exception reading from file " + path + std::string(kIndent) + "\r";
}
std::string WriteErrorText(const std::string& path) {
    return "\r      Exception writing to file " + path + std::string(kIndent) + "\r";
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
    std::FILE* f = OpenStream(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
}  // namespace

FileDialogSpec XmodemLoadDialog() {
    return {"XModem LOAD", "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*", "bas", false};
}

FileDialogSpec XmodemSaveDialog() { return {"XModem SAVE", "", "bas", true}; }

std::string FinishReceivedText(std::string data) {
    while (!data.empty() && data.back() == '\0') data.pop_back();
    if (!data.ends_with("\r\n")) data += "\r\n";
    return data;
}

std::string XmodemEngine::FailureText(Failure why) {
    switch (why) {
        case Failure::NoAnswer: return "no answer from the device";
        case Failure::TooManyErrors: return "too many errors";
        case Failure::CancelledByDevice: return "cancelled by the device";
        case Failure::OutOfStep: return "blocks out of turn";
        case Failure::TooLarge: return "more than 16 MiB of data";
    }
    return {};
}

bool XmodemEngine::Due() const { return Busy() || term_.pump.Transfers.Pending(); }

void XmodemEngine::TransferTick() {
    if (inTick_) return;
    inTick_ = true;
    if (phase_ == Phase::Idle) TakeUpRequest();
    const Millis start = term_.clock.Now();
    while (phase_ != Phase::Idle && RunPhase() && term_.clock.Now() - start < kStepBudgetMs) {
    }
    inTick_ = false;
}

void XmodemEngine::TakeUpRequest() {
    TransferRequests& requests = term_.pump.Transfers;
    if (!requests.TakeUp()) return;
    if (requests.IsOpen(TransferKind::Send)) StartSend();
    else if (requests.IsOpen(TransferKind::Receive)) StartReceive();
}

// Bytes already waiting are taken before a time-out is declared, so a late
// step never turns an answer that did arrive into a failure.
bool XmodemEngine::RunPhase() {
    if (phase_ == Phase::Idle) return false;
    uint8_t b;
    if (term_.rings.RxGet(b)) {
        OnByte(b);
        return true;
    }
    if (term_.clock.Now() - waitSince_ > PhaseTimeout()) {
        OnTimeout();
        return true;
    }
    return false;
}

Millis XmodemEngine::PhaseTimeout() const {
    switch (phase_) {
        case Phase::ReceiveInBlock:
        case Phase::ReceiveAfterEot:
        case Phase::ReceivePurge: return kInBlockTimeoutMs;
        case Phase::SendAwaitEotAck: return kEotQuietMs;
        default: return kReplyTimeoutMs;
    }
}

void XmodemEngine::OnByte(uint8_t b) {
    const bool cancelled = DeviceCancelled(b);
    switch (phase_) {
        case Phase::Idle: break;
        case Phase::SendAwaitCanAck:
            if (b == kAck) ChooseAndAnnounce();
            break;
        case Phase::SendAwaitNak:
            if (cancelled) SendFailed(Failure::CancelledByDevice);
            else if (b == kNak) SendNextBlockOrEnd();
            break;
        case Phase::SendAwaitBlockAck:
        case Phase::SendAwaitEotAck:
            if (cancelled) {
                SendFailed(Failure::CancelledByDevice);
            } else if (b == kAck) {
                if (phase_ == Phase::SendAwaitEotAck) {
                    Show(kDoneText);
                    FinishSend();
                } else {
                    sendPos_ += kDataSize;
                    SendNextBlockOrEnd();
                }
            } else if (b != kCan) {
                // A NAK asks for the block again at once; anything else is
                // noise, and the time-out decides.
                sendHeard_ = true;
                if (b == kNak) SendAgainOrGiveUp();
            }
            break;
        case Phase::ReceiveAwaitBlock:
            if (cancelled) ReceiveFailed(Failure::CancelledByDevice);
            else if (b != kCan) ReceiveBlockStart(b);
            break;
        case Phase::ReceiveInBlock: ReceiveBlockByte(b); break;
        case Phase::ReceiveAfterEot:
            // Bytes right after it: the EOT was a damaged block's byte.
            ReceiveError(true);
            break;
        case Phase::ReceivePurge:
            if (term_.clock.Now() - purgeSince_ > kPurgeLimitMs) AskForBlock();
            else Enter(Phase::ReceivePurge);
            break;
    }
}

void XmodemEngine::OnTimeout() {
    switch (phase_) {
        case Phase::Idle: break;
        case Phase::SendAwaitCanAck: SendFailed(Failure::NoAnswer); break;
        case Phase::SendAwaitNak:
            // Nothing to send again: keep waiting, as long as a block would.
            if (term_.pump.Transfers.CancelAsked()) {
                SendByte(kCan);
                Show(kEraseCount);
                FinishSend();
            } else if (++sendTries_ >= kMaxTries) {
                SendFailed(Failure::NoAnswer);
            } else {
                Enter(Phase::SendAwaitNak);
            }
            break;
        case Phase::SendAwaitBlockAck: SendAgainOrGiveUp(); break;
        case Phase::SendAwaitEotAck:
            // No NAK came: the device has the EOT, only its ACK is missing.
            Show(kDoneUnconfirmedText);
            FinishSend();
            break;
        case Phase::ReceiveAwaitBlock:
            if (term_.pump.Transfers.CancelAsked()) {
                CancelReceive();
                break;
            }
            if (++errors_ >= kMaxTries) {
                ReceiveFailed(onlyTimeouts_ ? Failure::NoAnswer : Failure::TooManyErrors);
                break;
            }
            AskForBlock();
            break;
        case Phase::ReceiveInBlock:
            // A short block: the line is quiet already, ask again at once.
            ReceiveError(false);
            break;
        case Phase::ReceiveAfterEot: SaveReceived(); break;
        case Phase::ReceivePurge: AskForBlock(); break;
    }
}

void XmodemEngine::Enter(Phase phase) {
    phase_ = phase;
    waitSince_ = term_.clock.Now();
}

void XmodemEngine::Show(std::string_view text) { term_.text.PutText(text); }
void XmodemEngine::Send(std::string_view bytes) { term_.rings.SendText(bytes); }
void XmodemEngine::SendByte(uint8_t b) {
    const char c = static_cast<char>(b);
    Send(std::string_view(&c, 1));
}

bool XmodemEngine::DeviceCancelled(uint8_t b) {
    const bool second = b == kCan && lastWasCan_;
    lastWasCan_ = b == kCan;
    return second;
}

// ---- send ----------------------------------------------------------------

void XmodemEngine::StartSend() {
    sendData_.clear();
    sendPos_ = 0;
    sendNumber_ = 0;
    lastWasCan_ = false;
    term_.rings.DiscardRx();
    SendByte(kCan);
    Enter(Phase::SendAwaitCanAck);
}

void XmodemEngine::ChooseAndAnnounce() {
    const auto path = term_.host.ChooseOpenFile(XmodemLoadDialog());
    if (!path) {
        FinishSend();
        return;
    }
    std::string text;
    if (!ReadTextFileLines(*path, text)) {
        text.clear();
        term_.host.ShowMessage(ReadErrorText(*path));
    }
    sendData_ = PrepareText(text, false, true);
    if (sendData_.empty()) {
        FinishSend();
        return;
    }
    term_.rings.DiscardRx();
    Send(kReceiveCommand);
    sendTries_ = 0;
    Enter(Phase::SendAwaitNak);
}

void XmodemEngine::SendNextBlockOrEnd() {
    sendTries_ = 0;
    sendHeard_ = false;
    if (term_.pump.Transfers.CancelAsked()) {
        SendByte(kCan);
        Show(kEraseCount);
        FinishSend();
        return;
    }
    if (sendPos_ >= sendData_.size()) {
        Show(kWaitText);
        SendEot();
        return;
    }
    sendNumber_ = static_cast<uint8_t>(sendNumber_ + 1);
    Show("  " + std::to_string(sendData_.size() - sendPos_) + " \r");
    const auto* data = reinterpret_cast<const uint8_t*>(sendData_.data()) + sendPos_;
    sendBlock_ = BuildBlock(sendNumber_, std::span<const uint8_t>(data, kDataSize));
    SendCurrentBlock();
}

void XmodemEngine::SendCurrentBlock() {
    ++sendTries_;
    Send(std::string_view(reinterpret_cast<const char*>(sendBlock_.data()), sendBlock_.size()));
    Enter(Phase::SendAwaitBlockAck);
}

void XmodemEngine::SendEot() {
    ++sendTries_;
    SendByte(kEot);
    Enter(Phase::SendAwaitEotAck);
}

// A NAK or a time-out: the block again (a NAK: the EOT again), unless
// Ctrl+C came or it has had its tries.
void XmodemEngine::SendAgainOrGiveUp() {
    if (term_.pump.Transfers.CancelAsked()) {
        SendByte(kCan);
        Show(kEraseCount);
        FinishSend();
    } else if (sendTries_ >= kMaxTries) {
        SendFailed(sendHeard_ ? Failure::TooManyErrors : Failure::NoAnswer);
    } else if (phase_ == Phase::SendAwaitEotAck) {
        SendEot();
    } else {
        SendCurrentBlock();
    }
}

void XmodemEngine::SendFailed(Failure why) {
    std::string where;
    switch (phase_) {
        case Phase::SendAwaitBlockAck: where = "at block " + std::to_string(sendPos_ / kDataSize + 1); break;
        case Phase::SendAwaitEotAck: where = "at the end of the file"; break;
        default: where = "before block 1"; break;
    }
    // Once the device has the command line, tell it to stop waiting too.
    if (phase_ != Phase::SendAwaitCanAck && why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    FinishSend();
    term_.host.ShowMessage("XMODEM send stopped " + where + ": " + FailureText(why) + ".");
}

void XmodemEngine::FinishSend() {
    sendData_.clear();
    sendData_.shrink_to_fit();
    term_.pump.Transfers.Close(TransferKind::Send);
    phase_ = Phase::Idle;
    if (term_.pump.Transfers.IsOpen(TransferKind::Receive)) StartReceive();
}

// ---- receive -------------------------------------------------------------

void XmodemEngine::StartReceive() {
    received_.clear();
    expected_ = 1;
    errors_ = 0;
    onlyTimeouts_ = true;
    lastWasCan_ = false;
    term_.rings.DiscardRx();
    SendByte(kNak);
    Enter(Phase::ReceiveAwaitBlock);
}

void XmodemEngine::ReceiveBlockStart(uint8_t b) {
    if (b == kSoh) {
        block_[0] = b;
        blockFill_ = 1;
        Enter(Phase::ReceiveInBlock);
    } else if (b == kEot) {
        // An EOT is one only when the line stays quiet after it.
        Enter(Phase::ReceiveAfterEot);
    } else {
        // A block whose SOH was lost or damaged: let the rest pass, then NAK.
        ReceiveError(true);
    }
}

void XmodemEngine::ReceiveBlockByte(uint8_t b) {
    block_[blockFill_++] = b;
    if (blockFill_ == kBlockSize) BlockComplete();
    else Enter(Phase::ReceiveInBlock);
}

void XmodemEngine::BlockComplete() {
    if (term_.pump.Transfers.CancelAsked()) {
        CancelReceive();
        return;
    }
    if (CheckBlock(block_) != BlockCheck::Good) {
        ReceiveError(true);
        return;
    }
    const uint8_t number = BlockNumber(block_);
    if (number == expected_) {
        if (received_.size() + kDataSize > kMaxReceiveBytes) {
            ReceiveFailed(Failure::TooLarge);
            return;
        }
        SendByte(kAck);
        const auto data = BlockData(block_);
        received_.append(reinterpret_cast<const char*>(data.data()), data.size());
        Show("  " + std::to_string(received_.size()) + "\r");
        expected_ = static_cast<uint8_t>(expected_ + 1);
        errors_ = 0;
        onlyTimeouts_ = true;
        Enter(Phase::ReceiveAwaitBlock);
    } else if (number == static_cast<uint8_t>(expected_ - 1)) {
        // Our ACK of that block was lost: acknowledge it again, keep it once.
        // It counts as an error, so a device repeating it forever is stopped.
        onlyTimeouts_ = false;
        if (++errors_ >= kMaxTries) {
            ReceiveFailed(Failure::TooManyErrors);
            return;
        }
        SendByte(kAck);
        Enter(Phase::ReceiveAwaitBlock);
    } else {
        ReceiveFailed(Failure::OutOfStep, std::to_string(number));
    }
}

void XmodemEngine::ReceiveError(bool purge) {
    onlyTimeouts_ = false;
    if (++errors_ >= kMaxTries) {
        ReceiveFailed(Failure::TooManyErrors);
        return;
    }
    if (!purge) {
        AskForBlock();
        return;
    }
    // Whatever follows a damaged block belongs to it; let it pass first.
    purgeSince_ = term_.clock.Now();
    Enter(Phase::ReceivePurge);
}

void XmodemEngine::AskForBlock() {
    term_.rings.DiscardRx();
    SendByte(kNak);
    Enter(Phase::ReceiveAwaitBlock);
}

// Ctrl+C: the user knows, no message.
void XmodemEngine::CancelReceive() {
    SendByte(kCan);
    Show(kEraseCount);
    FinishReceive();
}

void XmodemEngine::ReceiveFailed(Failure why, std::string detail) {
    const size_t block = received_.size() / kDataSize + 1;
    if (why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    FinishReceive();
    std::string text = FailureText(why);
    if (why == Failure::OutOfStep) text = "the device sent block " + detail + " out of turn";
    term_.host.ShowMessage("XMODEM receive stopped at block " + std::to_string(block) + ": " + text +
                           ". Nothing was saved.");
}

void XmodemEngine::SaveReceived() {
    SendByte(kAck);
    Show(kEraseCount);
    const std::string data = FinishReceivedText(std::move(received_));
    if (auto path = term_.host.ChooseSaveFile(XmodemSaveDialog())) {
        if (!WriteWholeFile(*path, data)) term_.host.ShowMessage(WriteErrorText(*path));
    }
    FinishReceive();
}

void XmodemEngine::FinishReceive() {
    received_.clear();
    received_.shrink_to_fit();
    term_.pump.Transfers.Close(TransferKind::Receive);
    phase_ = Phase::Idle;
}

}  // namespace vx
