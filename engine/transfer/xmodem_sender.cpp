#include "transfer/xmodem_sender.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "transfer/prepare_text.h"

namespace vx {

using namespace xmodem;
using xmodem_text::kEraseCount;

namespace {
constexpr std::string_view kReceiveCommand = "XMODEM RECEIVE\r";
constexpr std::string_view kWaitText = "  wait...\r";
constexpr std::string_view kDoneText = "  done          \r";
constexpr std::string_view kDoneUnconfirmedText = "  done (no ACK) \r";

std::string ReadErrorText(const std::string& path) {
    return "\r      Exception reading from file " + path + "      \r";
}
}  // namespace

FileDialogSpec XmodemLoadDialog() {
    return {"XModem LOAD", "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*", "bas", false};
}

void XmodemSender::Heard::Add(uint8_t b) {
    constexpr size_t kSampleMax = 24;
    if (b == kNak) ++naks;
    else if (b == kAck) ++acks;
    else if (b == kCan) ++cans;
    else if (++others <= kSampleMax) sample.push_back(static_cast<char>(b));
}

// "10 NAK", "15 other bytes: "?SYNTAX ERROR\r\n"" and the like.
std::string XmodemSender::Heard::Text() const {
    std::vector<std::string> parts;
    if (naks > 0) parts.push_back(std::to_string(naks) + " NAK");
    if (acks > 0) parts.push_back(std::to_string(acks) + " ACK");
    if (cans > 0) parts.push_back(std::to_string(cans) + " CAN");
    if (others > 0) {
        std::string shown;
        for (char c : sample) {
            const auto u = static_cast<uint8_t>(c);
            if (c == '\r') shown += "\\r";
            else if (c == '\n') shown += "\\n";
            else if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') shown += c;
            else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                shown += hex;
            }
        }
        parts.push_back(std::to_string(others) + (others == 1 ? " other byte: \"" : " other bytes: \"") + shown +
                        (others > sample.size() ? "\"…" : "\""));
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

void XmodemSender::Start() {
    Bind();
    // A plain receiver started right after the announcement has asked
    // already: its last ask stays, the rest goes.
    while (rings_.RxLevel() > 1) rings_.RxConsume(std::min<size_t>(rings_.RxPeek().size(), rings_.RxLevel() - 1));
    const std::span<const uint8_t> last = rings_.RxPeek();
    if (!last.empty() && last[0] != kNak && last[0] != kCrcAsk) rings_.DiscardRx();
    // Nothing announced: no board to hand the CAN and the command line to.
    if (requests_.Plain()) {
        Choose();
        return;
    }
    SendByte(kCan);
    Enter(Phase::AwaitCanAck);
}

void XmodemSender::Abandon() {
    data_.clear();
    phase_ = Phase::Idle;
}

void XmodemSender::Enter(Phase phase) {
    phase_ = phase;
    Restart();
}

Millis XmodemSender::PhaseTimeout() const {
    switch (phase_) {
        case Phase::CrcQuiet: return kCrcQuietMs;
        case Phase::AwaitEotAck: return kEotQuietMs;
        default: return kReplyTimeoutMs;
    }
}

// The device's output after the EOT stays for the screen.
bool XmodemSender::EndsBefore(uint8_t b) {
    if (phase_ != Phase::AwaitEotAck || b == kAck || b == kNak || b == kCan) return false;
    Done(kDoneText);
    return true;
}

void XmodemSender::OnByte(uint8_t b) {
    const bool cancelled = DeviceCancelled(b);
    heard_.Add(b);
    switch (phase_) {
        case Phase::Idle:
        case Phase::Choosing: break;
        case Phase::AwaitCanAck:
            // A board acknowledges the CAN; a plain receiver asks at once.
            if (cancelled) Fail(Failure::CancelledByDevice);
            else if (b == kAck) Choose();
            else if (b == kNak) ReceiverAsked(BlockCheckKind::Checksum);
            else if (b == kCrcAsk) Enter(Phase::CrcQuiet);
            break;
        case Phase::AwaitNak:
            if (cancelled) {
                Fail(Failure::CancelledByDevice);
            } else if (b == kNak) {
                kind_ = BlockCheckKind::Checksum;
                NextBlockOrEnd();
            } else if (b == kCrcAsk) {
                Enter(Phase::CrcQuiet);
            }
            break;
        case Phase::CrcQuiet:
            // Text after the C: it was the echo's. Back to the wait, whose
            // time-out starts again. Before the file is chosen the wait is
            // the CAN's.
            if (data_.empty()) {
                if (b == kNak) ReceiverAsked(BlockCheckKind::Checksum);
                else if (b == kAck) Choose();
                else Enter(b == kCrcAsk ? Phase::CrcQuiet : Phase::AwaitCanAck);
            } else if (b == kNak) {
                kind_ = BlockCheckKind::Checksum;
                NextBlockOrEnd();
            } else {
                Enter(b == kCrcAsk ? Phase::CrcQuiet : Phase::AwaitNak);
            }
            break;
        case Phase::AwaitBlockAck:
        case Phase::AwaitEotAck:
            if (cancelled) {
                Fail(Failure::CancelledByDevice);
            } else if (b == kAck) {
                if (phase_ == Phase::AwaitEotAck) {
                    Done(kDoneText);
                } else {
                    pos_ += kDataSize;
                    NextBlockOrEnd();
                }
            } else if (b != kCan) {
                // A NAK asks for the block again at once; anything else
                // (a late 'C' among it) is noise, and the time-out decides.
                heardAny_ = true;
                if (b == kNak) AgainOrGiveUp();
            }
            break;
    }
}

void XmodemSender::OnTimeout() {
    switch (phase_) {
        case Phase::Idle:
        case Phase::Choosing: break;
        case Phase::AwaitCanAck: Fail(Failure::NoAnswer); break;
        case Phase::AwaitNak:
            // Nothing to send again: keep waiting, as long as a block would.
            if (requests_.CancelAsked()) Cancel();
            else if (++tries_ >= kMaxTries) Fail(Failure::NoAnswer);
            else Enter(Phase::AwaitNak);
            break;
        case Phase::CrcQuiet:
            if (data_.empty()) {
                ReceiverAsked(BlockCheckKind::Crc);
                break;
            }
            kind_ = BlockCheckKind::Crc;
            NextBlockOrEnd();
            break;
        case Phase::AwaitBlockAck: AgainOrGiveUp(); break;
        case Phase::AwaitEotAck:
            // Nothing came at all: the device has the EOT, only its ACK is missing.
            Done(kDoneUnconfirmedText);
            break;
    }
}

void XmodemSender::EndOnLostLink() {
    DropLostLink();
    const std::string where = Place();
    requests_.CloseAll();
    Finish();
    report_.Failed("XMODEM send stopped " + where + ": " + FailureText(Failure::LinkLost) + ".");
}

void XmodemSender::ReceiverAsked(BlockCheckKind kind) {
    kind_ = kind;
    receiverAsked_ = true;
    Choose();
}

std::optional<BlockCheckKind> XmodemSender::TakeWaitingAsks() {
    std::optional<BlockCheckKind> ask;
    bool onlyAsks = true;
    for (std::span<const uint8_t> w = rings_.RxPeek(); !w.empty(); w = rings_.RxPeek()) {
        for (uint8_t b : w) {
            if (b == kNak) ask = BlockCheckKind::Checksum;
            else if (b == kCrcAsk) ask = BlockCheckKind::Crc;
            else onlyAsks = false;
        }
        rings_.RxConsume(w.size());
    }
    return onlyAsks ? ask : std::nullopt;
}

void XmodemSender::Choose() {
    Enter(Phase::Choosing);
    Ask({XmodemLoadDialog(), false, {}});
}

void XmodemSender::FileAnswered(const std::optional<std::string>& path, bool /*written*/) {
    // Ended while the chooser was open (the port closed, the program closing).
    if (phase_ != Phase::Choosing) return;
    if (LinkGone()) {
        EndOnLostLink();
        return;
    }
    std::string text;
    if (path) report_.RememberFile(*path);
    if (path && !ReadTextFileLines(*path, text)) {
        // A receiver that asked would wait for a file that never comes.
        if (receiverAsked_ || TakeWaitingAsks()) Send(kCanCan);
        Finish();
        report_.Failed(ReadErrorText(*path));
        return;
    }
    data_ = path ? PrepareText(text, false, true) : std::string();
    // Asks that came while the dialog was open: the receiver waits now.
    const std::optional<BlockCheckKind> ask = TakeWaitingAsks();
    if (data_.empty()) {
        // A receiver that asked would wait for a file that never comes.
        if (receiverAsked_ || ask) Send(kCanCan);
        Finish();
        if (report_.GivenFile()) report_.Ended(false, "XMODEM send: " + *path + " has nothing to send");
        return;
    }
    tries_ = 0;
    heard_ = {};
    if (ask || receiverAsked_) {
        if (ask) kind_ = *ask;
        NextBlockOrEnd();
        return;
    }
    if (!requests_.Plain()) Send(kReceiveCommand);
    Enter(Phase::AwaitNak);
}

void XmodemSender::NextBlockOrEnd() {
    tries_ = 0;
    heardAny_ = false;
    heard_ = {};
    if (requests_.CancelAsked()) {
        Cancel();
        return;
    }
    if (pos_ >= data_.size()) {
        Show(kWaitText);
        requests_.Finishing();
        Eot();
        return;
    }
    number_ = static_cast<uint8_t>(number_ + 1);
    Show("  " + std::to_string(data_.size() - pos_) + " \r");
    const auto* data = reinterpret_cast<const uint8_t*>(data_.data()) + pos_;
    block_ = BuildBlock(number_, std::span<const uint8_t>(data, kDataSize), kind_);
    CurrentBlock();
}

void XmodemSender::CurrentBlock() {
    ++tries_;
    const auto frame = Frame(block_, kind_);
    Send(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
    Enter(Phase::AwaitBlockAck);
}

void XmodemSender::Eot() {
    ++tries_;
    SendByte(kEot);
    Enter(Phase::AwaitEotAck);
}

// A NAK or a time-out: the block again (a NAK: the EOT again), unless
// Ctrl+C came or it has had its tries.
void XmodemSender::AgainOrGiveUp() {
    if (requests_.CancelAsked() && phase_ != Phase::AwaitEotAck) Cancel();
    else if (tries_ >= kMaxTries) Fail(heardAny_ ? Failure::TooManyErrors : Failure::NoAnswer);
    else if (phase_ == Phase::AwaitEotAck) Eot();
    else CurrentBlock();
}

// Ctrl+C: the device is told, the user knows why.
void XmodemSender::Cancel() {
    const std::string where = Place();
    SendByte(kCan);
    Show(kEraseCount);
    Finish();
    report_.Ended(false, "XMODEM send cancelled " + where + " (Ctrl+C)");
}

std::string XmodemSender::Place() const {
    switch (phase_) {
        case Phase::AwaitBlockAck: return "at block " + std::to_string(pos_ / kDataSize + 1);
        case Phase::AwaitEotAck: return "at the end of the file";
        default: return "before block 1";
    }
}

// The reason, and what did come back when it was not what the send needed.
std::string XmodemSender::FailureWords(Failure why) const {
    if ((why != Failure::NoAnswer && why != Failure::TooManyErrors) || heard_.Empty()) return FailureText(why);
    std::string text = FailureText(why);
    if (why == Failure::NoAnswer)
        text = phase_ == Phase::AwaitBlockAck || phase_ == Phase::AwaitEotAck
                   ? "no ACK from the device"
                   : "the device did not ask for the file (NAK or C)";
    return text + "; it sent " + heard_.Text();
}

void XmodemSender::Fail(Failure why) {
    const std::string where = Place();
    const std::string text = FailureWords(why);
    // Once the device has the command line, tell it to stop waiting too.
    if (phase_ != Phase::AwaitCanAck && why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    Finish();
    report_.Failed("XMODEM send stopped " + where + ": " + text + ".");
}

void XmodemSender::Done(std::string_view shown) {
    Show(shown);
    const size_t blocks = data_.size() / kDataSize;
    report_.Ended(true, std::string("XMODEM (") + KindName(kind_) + "): sent " + std::to_string(data_.size()) +
                            " bytes in " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks"));
    Finish();
}

void XmodemSender::Finish() {
    data_.clear();
    data_.shrink_to_fit();
    requests_.Close(TransferKind::Send);
    phase_ = Phase::Idle;
}

}  // namespace vx
