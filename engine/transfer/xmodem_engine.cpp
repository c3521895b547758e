#include "transfer/xmodem_engine.h"

#include <cstdio>
#include <string_view>

#include "terminal/terminal.h"
#include "transfer/prepare_text.h"

namespace vx {

using namespace xmodem;

namespace {
constexpr std::string_view kReceiveCommand = "XMODEM RECEIVE\r";
constexpr std::string_view kWaitText = "  wait...\r";
// Erases the progress count.
constexpr std::string_view kEraseCount = "                \r";
constexpr std::string_view kIndent = "      ";

std::string ReadErrorText(const std::string& path) {
    return "\r      Exception reading from file " + path + std::string(kIndent) + "\r";
}
std::string WriteErrorText(const std::string& path) {
    return "\r      Exception writing to file " + path + std::string(kIndent) + "\r";
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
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
    if (requests.IsOpen(TransferKind::Send))
        StartSend();
    else if (requests.IsOpen(TransferKind::Receive))
        StartReceive();
}

bool XmodemEngine::RunPhase() {
    switch (phase_) {
        case Phase::Idle: return false;
        case Phase::SendAwaitCanAck: return SendAwaitCanAck();
        case Phase::SendAwaitNak: return SendAwaitNak();
        case Phase::SendAwaitBlockAck: return SendAwaitBlockAck();
        case Phase::ReceiveAwaitBlock: return ReceiveAwaitBlock();
        case Phase::ReceiveInBlock: return ReceiveInBlock();
        case Phase::ReceivePurge: return ReceivePurge();
    }
    return false;
}

// Bytes already waiting are taken before a time-out is declared, so a late
// timer tick never turns an answer that did arrive into a failure.
XmodemEngine::Wait XmodemEngine::NextByte(Millis timeout, uint8_t& b) {
    if (term_.rings.RxGet(b)) return Wait::Byte;
    if (term_.clock.Now() - waitSince_ > timeout) return Wait::TimedOut;
    return Wait::Pending;
}

void XmodemEngine::Restamp() { waitSince_ = term_.clock.Now(); }
void XmodemEngine::Show(std::string_view text) { term_.text.PutText(text); }
void XmodemEngine::Send(std::string_view bytes) { term_.rings.SendText(bytes); }
void XmodemEngine::SendByte(uint8_t b) {
    const char c = static_cast<char>(b);
    Send(std::string_view(&c, 1));
}

// ---- send ----------------------------------------------------------------

void XmodemEngine::StartSend() {
    sendData_.clear();
    sendPos_ = 0;
    sendNumber_ = 0;
    sendFailed_ = false;
    term_.rings.DiscardRx();
    SendByte(kCan);
    Restamp();
    phase_ = Phase::SendAwaitCanAck;
}

bool XmodemEngine::SendAwaitCanAck() {
    uint8_t b;
    switch (NextByte(kReplyTimeoutMs, b)) {
        case Wait::Pending: return false;
        case Wait::TimedOut: FinishSend(); return true;
        case Wait::Byte:
            if (b == kAck) ChooseAndAnnounce();
            return true;
    }
    return false;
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
    Restamp();
    phase_ = Phase::SendAwaitNak;
}

bool XmodemEngine::SendAwaitNak() {
    uint8_t b;
    switch (NextByte(kReplyTimeoutMs, b)) {
        case Wait::Pending: return false;
        case Wait::TimedOut:
            sendFailed_ = true;
            SendEnd();
            return true;
        case Wait::Byte:
            if (b == kNak) SendNextBlockOrEnd();
            return true;
    }
    return false;
}

void XmodemEngine::SendNextBlockOrEnd() {
    if (sendPos_ >= sendData_.size() || term_.pump.Transfers.CancelAsked()) {
        SendEnd();
        return;
    }
    sendNumber_ = static_cast<uint8_t>(sendNumber_ + 1);
    Show("  " + std::to_string(sendData_.size() - sendPos_) + " \r");
    const auto* data = reinterpret_cast<const uint8_t*>(sendData_.data()) + sendPos_;
    sendBlock_ = BuildBlock(sendNumber_, std::span<const uint8_t>(data, kDataSize));
    sendTries_ = 0;
    SendCurrentBlock();
}

void XmodemEngine::SendCurrentBlock() {
    ++sendTries_;
    Send(std::string_view(reinterpret_cast<const char*>(sendBlock_.data()), sendBlock_.size()));
    Restamp();
    phase_ = Phase::SendAwaitBlockAck;
}

bool XmodemEngine::SendAwaitBlockAck() {
    uint8_t b;
    switch (NextByte(kReplyTimeoutMs, b)) {
        case Wait::Pending: return false;
        case Wait::TimedOut:
            sendFailed_ = true;
            SendEnd();
            return true;
        case Wait::Byte:
            if (b == kAck) {
                sendPos_ += kDataSize;
                SendNextBlockOrEnd();
            } else if (b == kNak) {
                // The device saw a damaged block: send it again, a few times.
                if (sendTries_ < kMaxTries) {
                    SendCurrentBlock();
                } else {
                    sendFailed_ = true;
                    SendEnd();
                }
            }
            return true;
    }
    return false;
}

void XmodemEngine::SendEnd() {
    Show(kWaitText);
    if (!sendFailed_) SendByte(term_.pump.Transfers.CancelAsked() ? kCan : kEot);
    FinishSend();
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
    badTries_ = 0;
    term_.rings.DiscardRx();
    SendByte(kNak);
    Restamp();
    phase_ = Phase::ReceiveAwaitBlock;
}

bool XmodemEngine::ReceiveAwaitBlock() {
    uint8_t b;
    switch (NextByte(kReplyTimeoutMs, b)) {
        case Wait::Pending: return false;
        case Wait::TimedOut: FinishReceive(); return true;
        case Wait::Byte:
            if (b == kSoh) {
                block_[0] = b;
                blockFill_ = 1;
                phase_ = Phase::ReceiveInBlock;
            } else if (b == kEot) {
                SaveReceived();
                return true;
            }
            Restamp();
            return true;
    }
    return false;
}

bool XmodemEngine::ReceiveInBlock() {
    uint8_t b;
    switch (NextByte(kInBlockTimeoutMs, b)) {
        case Wait::Pending: return false;
        case Wait::TimedOut:
            // A short block: the line is quiet already, ask again at once.
            BadBlock(false);
            return true;
        case Wait::Byte:
            block_[blockFill_++] = b;
            Restamp();
            if (blockFill_ == kBlockSize) BlockComplete();
            return true;
    }
    return false;
}

void XmodemEngine::BlockComplete() {
    if (term_.pump.Transfers.CancelAsked()) {
        CancelReceive();
        return;
    }
    if (CheckBlock(block_) != BlockCheck::Good) {
        BadBlock(true);
        return;
    }
    const uint8_t number = BlockNumber(block_);
    if (number == expected_) {
        SendByte(kAck);
        const auto data = BlockData(block_);
        received_.append(reinterpret_cast<const char*>(data.data()), data.size());
        Show("  " + std::to_string(received_.size()) + "\r");
        expected_ = static_cast<uint8_t>(expected_ + 1);
        badTries_ = 0;
        Restamp();
        phase_ = Phase::ReceiveAwaitBlock;
    } else if (number == static_cast<uint8_t>(expected_ - 1)) {
        // Our ACK of that block was lost: acknowledge it again, keep it once.
        SendByte(kAck);
        Restamp();
        phase_ = Phase::ReceiveAwaitBlock;
    } else {
        CancelReceive();
    }
}

void XmodemEngine::BadBlock(bool purge) {
    if (++badTries_ >= kMaxTries) {
        CancelReceive();
        return;
    }
    if (!purge) {
        AskForBlock();
        return;
    }
    // Whatever follows a damaged block belongs to it; let it pass first.
    purgeSince_ = term_.clock.Now();
    Restamp();
    phase_ = Phase::ReceivePurge;
}

bool XmodemEngine::ReceivePurge() {
    uint8_t b;
    const Wait w = NextByte(kInBlockTimeoutMs, b);
    if (w == Wait::Byte) Restamp();
    if (w == Wait::TimedOut || term_.clock.Now() - purgeSince_ > kPurgeLimitMs) {
        AskForBlock();
        return true;
    }
    return w == Wait::Byte;
}

void XmodemEngine::AskForBlock() {
    term_.rings.DiscardRx();
    SendByte(kNak);
    Restamp();
    phase_ = Phase::ReceiveAwaitBlock;
}

void XmodemEngine::CancelReceive() {
    SendByte(kCan);
    Show(kEraseCount);
    FinishReceive();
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
