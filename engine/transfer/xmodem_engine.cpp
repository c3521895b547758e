#include "transfer/xmodem_engine.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "transfer/prepare_text.h"
#include "common/plain_file.h"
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

// The last part of a path, either separator.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindName(BlockCheckKind kind) { return kind == BlockCheckKind::Crc ? "CRC" : "checksum"; }
}  // namespace

FileDialogSpec XmodemLoadDialog() {
    return {"XModem LOAD", "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*", "bas", false};
}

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

std::string XmodemEngine::FailureText(Failure why) const {
    switch (why) {
        case Failure::NoAnswer:
            // The byte count is given only while no whole block was heard, when it can point to a
            // device that is talking but not in XMODEM.
            if (noiseBytes_ == 0 || heardFrame_) return "no answer from the device";
            return "no answer from the device (it sent " + std::to_string(noiseBytes_) + " bytes that were not XMODEM)";
        case Failure::TooManyErrors: return "too many errors";
        case Failure::CancelledByDevice: return "cancelled by the device";
        case Failure::OutOfStep: return "blocks out of turn";
        case Failure::TooLarge: return "more than 16 MiB of data";
        case Failure::LinkLost: return "the link was lost";
    }
    return {};
}

void XmodemEngine::Heard::Add(uint8_t b) {
    constexpr size_t kSampleMax = 24;
    if (b == kNak) ++naks;
    else if (b == kAck) ++acks;
    else if (b == kCan) ++cans;
    else if (++others <= kSampleMax) sample.push_back(static_cast<char>(b));
}

// "10 NAK", "15 other bytes: "?SYNTAX ERROR\r\n"" and the like.
std::string XmodemEngine::Heard::Text() const {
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

bool XmodemEngine::Due() const { return Busy() || requests_.Pending(); }

void XmodemEngine::TransferTick() {
    // The dialogs opened from a phase may run an event loop that ticks again; a nested step would
    // work on the phase that is still waiting for its dialog.
    if (inTick_) return;
    inTick_ = true;
    if (phase_ == Phase::Idle) TakeUpRequest();
    // Checked before any byte is taken, so bytes from a newer link are not treated as answers to
    // this transfer.
    if (phase_ != Phase::Idle && LinkGone()) EndOnLostLink();
    const Millis start = clock_.Now();
    // The budget is looked at after a phase has run, so even a slow step handles at least one byte
    // or time-out. A long backlog is split over several ticks.
    while (phase_ != Phase::Idle && RunPhase() && clock_.Now() - start < kStepBudgetMs) {
    }
    inTick_ = false;
}

bool XmodemEngine::Abandon() {
    TransferRequests& requests = requests_;
    if (!Busy() && !requests.Open()) return false;
    rings_.DiscardTx();
    Send(kCanCan);
    sendData_.clear();
    received_.clear();
    requests.CloseAll();
    phase_ = Phase::Idle;
    Record(false, "XMODEM transfer abandoned: the port closed");
    return true;
}

void XmodemEngine::TakeUpRequest() {
    TransferRequests& requests = requests_;
    if (!requests.TakeUp()) return;
    // Announced on a link that is gone already: nothing to answer.
    if (!link_.Online()) {
        requests.CloseAll();
        return;
    }
    // LinkGone compares against this stamp, so it must be set before either start.
    linkSince_ = link_.ConnectStamp;
    // With both kinds open the send goes first, and FinishSend starts the receive afterwards.
    if (requests.IsOpen(TransferKind::Send)) StartSend();
    else if (requests.IsOpen(TransferKind::Receive)) StartReceive();
}

// The stamp catches a link that dropped and came back between two steps, when Online alone would
// look unchanged.
bool XmodemEngine::LinkGone() const { return !link_.Online() || link_.ConnectStamp != linkSince_; }

// EndOnLostLink picks the send or the receive ending by this, so a new send phase has to be listed
// here.
bool XmodemEngine::Sending() const {
    switch (phase_) {
        case Phase::SendAwaitCanAck:
        case Phase::SendChoosing:
        case Phase::SendAwaitNak:
        case Phase::SendCrcQuiet:
        case Phase::SendAwaitBlockAck:
        case Phase::SendAwaitEotAck: return true;
        default: return false;
    }
}

// No CAN: the device that waited is gone, and its bytes must not reach the
// next one. What is left of its bytes is dropped while no other link is up.
void XmodemEngine::EndOnLostLink() {
    rings_.DiscardTx();
    if (!link_.Online()) rings_.DiscardRx();
    Show(kEraseCount);
    if (Sending()) {
        const std::string where = SendPlace();
        requests_.CloseAll();
        FinishSend();
        Failed("XMODEM send stopped " + where + ": " + FailureText(Failure::LinkLost) + ".");
        return;
    }
    const size_t block = received_.size() / kDataSize + 1;
    requests_.CloseAll();
    FinishReceive();
    Failed("XMODEM receive stopped at block " + std::to_string(block) + ": " + FailureText(Failure::LinkLost) +
           ". Nothing was saved.");
}

// Bytes already waiting are taken before a time-out is declared, so a late
// step never turns an answer that did arrive into a failure.
bool XmodemEngine::RunPhase() {
    if (phase_ == Phase::Idle) return false;
    const std::span<const uint8_t> waiting = rings_.RxPeek();
    if (!waiting.empty()) {
        const uint8_t b = waiting.front();
        // The device's output after the EOT stays for the screen.
        if (phase_ == Phase::SendAwaitEotAck && EndsEotWait(b)) {
            SendDone(kDoneText);
            return false;
        }
        // Consumed before OnByte, because its handlers may empty the ring with DiscardRx;
        // consuming afterwards could drop a byte that arrived since.
        rings_.RxConsume(1);
        OnByte(b);
        return true;
    }
    if (clock_.Now() - waitSince_ > PhaseTimeout()) {
        OnTimeout();
        return true;
    }
    return false;
}

Millis XmodemEngine::PhaseTimeout() const {
    switch (phase_) {
        case Phase::ReceiveInBlock:
        case Phase::ReceivePurge: return kInBlockTimeoutMs;
        case Phase::ReceiveAskCrc: return kCrcAskMs;
        case Phase::SendCrcQuiet: return kCrcQuietMs;
        case Phase::SendAwaitEotAck: return kEotQuietMs;
        default: return kReplyTimeoutMs;
    }
}

void XmodemEngine::OnByte(uint8_t b) {
    const bool cancelled = DeviceCancelled(b);
    if (Sending()) heard_.Add(b);
    switch (phase_) {
        case Phase::Idle:
        case Phase::SendChoosing:
        case Phase::ReceiveSaving: break;
        case Phase::SendAwaitCanAck:
            // A board acknowledges the CAN; a plain receiver asks at once.
            if (cancelled) SendFailed(Failure::CancelledByDevice);
            else if (b == kAck) CanAcknowledged();
            else if (b == kNak) ReceiverAsked(BlockCheckKind::Checksum);
            else if (b == kCrcAsk) Enter(Phase::SendCrcQuiet);
            break;
        case Phase::SendAwaitNak:
            if (cancelled) {
                SendFailed(Failure::CancelledByDevice);
            } else if (b == kNak) {
                sendKind_ = BlockCheckKind::Checksum;
                SendNextBlockOrEnd();
            } else if (b == kCrcAsk) {
                Enter(Phase::SendCrcQuiet);
            }
            break;
        case Phase::SendCrcQuiet:
            // Text after the C: it was the echo's. Back to the wait, whose
            // time-out starts again. Before the file is chosen the wait is
            // the CAN's.
            if (sendData_.empty()) {
                if (b == kNak) ReceiverAsked(BlockCheckKind::Checksum);
                else if (b == kAck) CanAcknowledged();
                else Enter(b == kCrcAsk ? Phase::SendCrcQuiet : Phase::SendAwaitCanAck);
            } else if (b == kNak) {
                sendKind_ = BlockCheckKind::Checksum;
                SendNextBlockOrEnd();
            } else {
                Enter(b == kCrcAsk ? Phase::SendCrcQuiet : Phase::SendAwaitNak);
            }
            break;
        case Phase::SendAwaitBlockAck:
        case Phase::SendAwaitEotAck:
            if (cancelled) {
                SendFailed(Failure::CancelledByDevice);
            } else if (b == kAck) {
                if (phase_ == Phase::SendAwaitEotAck) {
                    SendDone(kDoneText);
                } else {
                    sendPos_ += kDataSize;
                    SendNextBlockOrEnd();
                }
            } else if (b != kCan) {
                // A NAK asks for the block again at once; anything else
                // (a late 'C' among it) is noise, and the time-out decides.
                sendHeard_ = true;
                if (b == kNak) SendAgainOrGiveUp();
            }
            break;
        case Phase::ReceiveAskCrc:
        case Phase::ReceiveAwaitBlock:
            if (cancelled) ReceiveFailed(Failure::CancelledByDevice);
            else if (b != kCan) ReceiveBlockStart(b);
            break;
        case Phase::ReceiveInBlock: ReceiveBlockByte(b); break;
        case Phase::ReceivePurge:
            if (!heardFrame_) ++noiseBytes_;
            if (clock_.Now() - purgeSince_ > kPurgeLimitMs) AskForBlock();
            else Enter(Phase::ReceivePurge);
            break;
    }
}

void XmodemEngine::OnTimeout() {
    switch (phase_) {
        case Phase::Idle:
        case Phase::SendChoosing:
        case Phase::ReceiveSaving: break;
        case Phase::SendAwaitCanAck: SendFailed(Failure::NoAnswer); break;
        case Phase::SendAwaitNak:
            // Nothing to send again: keep waiting, as long as a block would.
            if (requests_.CancelAsked()) CancelSend();
            else if (++sendTries_ >= kMaxTries) SendFailed(Failure::NoAnswer);
            else Enter(Phase::SendAwaitNak);
            break;
        case Phase::SendCrcQuiet:
            if (sendData_.empty()) {
                ReceiverAsked(BlockCheckKind::Crc);
                break;
            }
            sendKind_ = BlockCheckKind::Crc;
            SendNextBlockOrEnd();
            break;
        case Phase::SendAwaitBlockAck: SendAgainOrGiveUp(); break;
        case Phase::SendAwaitEotAck:
            // Nothing came at all: the device has the EOT, only its ACK is missing.
            SendDone(kDoneUnconfirmedText);
            break;
        case Phase::ReceiveAskCrc:
            // A checksum-only sender does not know 'C': ask it the old way.
            if (requests_.CancelAsked()) {
                CancelReceive();
                break;
            }
            receiveKind_ = BlockCheckKind::Checksum;
            AskForBlock();
            break;
        case Phase::ReceiveAwaitBlock:
            if (requests_.CancelAsked()) {
                CancelReceive();
                break;
            }
            if (++errors_ >= kMaxTries) {
                ReceiveFailed(onlyTimeouts_ || !heardFrame_ ? Failure::NoAnswer : Failure::TooManyErrors);
                break;
            }
            AskForBlock();
            break;
        case Phase::ReceiveInBlock:
            // A short block: the line is quiet already, ask again at once.
            ReceiveError(false);
            break;
        case Phase::ReceivePurge: AskForBlock(); break;
    }
}

// Entering the phase that is already current is meaningful: it restarts the time-out, which is how
// the gap between two bytes is measured.
void XmodemEngine::Enter(Phase phase) {
    phase_ = phase;
    waitSince_ = clock_.Now();
}

void XmodemEngine::Show(std::string_view text) { text_.PutText(text); }
void XmodemEngine::Note(std::string text) { note_.Post(std::move(text), {}, clock_.Now()); }

void XmodemEngine::Record(bool ok, const std::string& words) {
    ++ending_.serial;
    ending_.ok = ok;
    ending_.words = words;
    given_.reset();
}

void XmodemEngine::Ended(bool ok, std::string words) {
    Record(ok, words);
    Note(std::move(words));
}

// A transfer started for a remote command tells its client, not a box.
void XmodemEngine::Failed(std::string words) {
    const bool given = given_.has_value();
    Record(false, words);
    if (given) Note(std::move(words));
    else host_.ShowMessage(words);
}
void XmodemEngine::Send(std::string_view bytes) { rings_.SendText(bytes); }
void XmodemEngine::SendByte(uint8_t b) {
    const char c = static_cast<char>(b);
    Send(std::string_view(&c, 1));
}

// Changes lastWasCan_, so a second call for the same byte would turn one CAN into a pair.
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
    sendKind_ = BlockCheckKind::Checksum;
    sendAsked_ = false;
    heard_ = {};
    lastWasCan_ = false;
    // A plain receiver started right after the announcement has asked
    // already: its last ask stays, the rest goes.
    while (rings_.RxLevel() > 1) rings_.RxConsume(std::min<size_t>(rings_.RxPeek().size(), rings_.RxLevel() - 1));
    const std::span<const uint8_t> last = rings_.RxPeek();
    if (!last.empty() && last[0] != kNak && last[0] != kCrcAsk) rings_.DiscardRx();
    // Nothing announced: no board to hand the CAN and the command line to.
    if (requests_.Plain()) {
        ChooseAndAnnounce();
        return;
    }
    SendByte(kCan);
    Enter(Phase::SendAwaitCanAck);
}

void XmodemEngine::CanAcknowledged() { ChooseAndAnnounce(); }

void XmodemEngine::ReceiverAsked(BlockCheckKind kind) {
    sendKind_ = kind;
    sendAsked_ = true;
    ChooseAndAnnounce();
}

std::optional<BlockCheckKind> XmodemEngine::TakeWaitingAsks() {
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

void XmodemEngine::ChooseAndAnnounce() {
    Enter(Phase::SendChoosing);
    const auto path = given_ ? given_ : host_.ChooseOpenFile(XmodemLoadDialog());
    // Ended while the dialog was open (the program closing).
    if (phase_ != Phase::SendChoosing) return;
    if (LinkGone()) {
        EndOnLostLink();
        return;
    }
    std::string text;
    if (path) lastFileName_ = FileNameOf(*path);
    if (path && !ReadTextFileLines(*path, text)) {
        // A receiver that asked would wait for a file that never comes.
        if (sendAsked_ || TakeWaitingAsks()) Send(kCanCan);
        FinishSend();
        Failed(ReadErrorText(*path));
        return;
    }
    sendData_ = path ? PrepareText(text, false, true) : std::string();
    // Asks that came while the dialog was open: the receiver waits now.
    const std::optional<BlockCheckKind> ask = TakeWaitingAsks();
    if (sendData_.empty()) {
        // A receiver that asked would wait for a file that never comes.
        if (sendAsked_ || ask) Send(kCanCan);
        FinishSend();
        if (given_) Ended(false, "XMODEM send: " + *path + " has nothing to send");
        return;
    }
    sendTries_ = 0;
    heard_ = {};
    if (ask || sendAsked_) {
        if (ask) sendKind_ = *ask;
        SendNextBlockOrEnd();
        return;
    }
    if (!requests_.Plain()) Send(kReceiveCommand);
    Enter(Phase::SendAwaitNak);
}

void XmodemEngine::SendNextBlockOrEnd() {
    sendTries_ = 0;
    sendHeard_ = false;
    heard_ = {};
    if (requests_.CancelAsked()) {
        CancelSend();
        return;
    }
    if (sendPos_ >= sendData_.size()) {
        Show(kWaitText);
        requests_.Finishing();
        SendEot();
        return;
    }
    sendNumber_ = static_cast<uint8_t>(sendNumber_ + 1);
    Show("  " + std::to_string(sendData_.size() - sendPos_) + " \r");
    const auto* data = reinterpret_cast<const uint8_t*>(sendData_.data()) + sendPos_;
    sendBlock_ = BuildBlock(sendNumber_, std::span<const uint8_t>(data, kDataSize), sendKind_);
    SendCurrentBlock();
}

// Sends sendBlock_ as it was built, so a repeat has the same number, data and check bytes as the
// first attempt.
void XmodemEngine::SendCurrentBlock() {
    ++sendTries_;
    const auto frame = Frame(sendBlock_, sendKind_);
    Send(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
    Enter(Phase::SendAwaitBlockAck);
}

void XmodemEngine::SendEot() {
    ++sendTries_;
    SendByte(kEot);
    Enter(Phase::SendAwaitEotAck);
}

bool XmodemEngine::EndsEotWait(uint8_t b) const { return b != kAck && b != kNak && b != kCan; }

// A NAK or a time-out: the block again (a NAK: the EOT again), unless
// Ctrl+C came or it has had its tries.
void XmodemEngine::SendAgainOrGiveUp() {
    // Once the EOT is out the device has all the data, so Ctrl+C no longer cancels.
    if (requests_.CancelAsked() && phase_ != Phase::SendAwaitEotAck) CancelSend();
    else if (sendTries_ >= kMaxTries) SendFailed(sendHeard_ ? Failure::TooManyErrors : Failure::NoAnswer);
    else if (phase_ == Phase::SendAwaitEotAck) SendEot();
    else SendCurrentBlock();
}

// Ctrl+C: the device is told, the user knows why.
void XmodemEngine::CancelSend() {
    const std::string where = SendPlace();
    SendByte(kCan);
    Show(kEraseCount);
    FinishSend();
    Ended(false, "XMODEM send cancelled " + where + " (Ctrl+C)");
}

std::string XmodemEngine::SendPlace() const {
    switch (phase_) {
        // Counted from the position, not from sendNumber_, which wraps: at position 32768 this
        // says block 257 while the number on the line is 1.
        case Phase::SendAwaitBlockAck: return "at block " + std::to_string(sendPos_ / kDataSize + 1);
        case Phase::SendAwaitEotAck: return "at the end of the file";
        default: return "before block 1";
    }
}

// The reason, and what did come back when it was not what the send needed.
std::string XmodemEngine::SendFailureText(Failure why) const {
    if ((why != Failure::NoAnswer && why != Failure::TooManyErrors) || heard_.Empty()) return FailureText(why);
    std::string text = FailureText(why);
    if (why == Failure::NoAnswer)
        text = phase_ == Phase::SendAwaitBlockAck || phase_ == Phase::SendAwaitEotAck
                   ? "no ACK from the device"
                   : "the device did not ask for the file (NAK or C)";
    return text + "; it sent " + heard_.Text();
}

void XmodemEngine::SendFailed(Failure why) {
    const std::string where = SendPlace();
    const std::string text = SendFailureText(why);
    // Once the device has the command line, tell it to stop waiting too.
    if (phase_ != Phase::SendAwaitCanAck && why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    FinishSend();
    Failed("XMODEM send stopped " + where + ": " + text + ".");
}

void XmodemEngine::SendDone(std::string_view shown) {
    Show(shown);
    const size_t blocks = sendData_.size() / kDataSize;
    Ended(true, std::string("XMODEM (") + KindName(sendKind_) + "): sent " + std::to_string(sendData_.size()) +
                    " bytes in " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks"));
    FinishSend();
}

void XmodemEngine::FinishSend() {
    sendData_.clear();
    sendData_.shrink_to_fit();
    requests_.Close(TransferKind::Send);
    // Must come before StartReceive, which enters a phase of its own; setting Idle afterwards
    // would drop the receive just started.
    phase_ = Phase::Idle;
    if (requests_.IsOpen(TransferKind::Receive)) StartReceive();
}

// ---- receive -------------------------------------------------------------

void XmodemEngine::StartReceive() {
    received_.clear();
    expected_ = 1;
    errors_ = 0;
    onlyTimeouts_ = true;
    heardFrame_ = false;
    noiseBytes_ = 0;
    lastWasCan_ = false;
    // Only bytes that arrive after the C or NAK below can be the sender's answer.
    rings_.DiscardRx();
    if (requests_.ReceiveWithCrc) {
        receiveKind_ = BlockCheckKind::Crc;
        SendByte(kCrcAsk);
        Enter(Phase::ReceiveAskCrc);
        return;
    }
    receiveKind_ = BlockCheckKind::Checksum;
    SendByte(kNak);
    Enter(Phase::ReceiveAwaitBlock);
}

void XmodemEngine::ReceiveBlockStart(uint8_t b) {
    if (b == kSoh) {
        block_[0] = b;
        blockFill_ = 1;
        Enter(Phase::ReceiveInBlock);
    } else if (b == kEot && !DamagedBlockStart()) {
        // Taken at once: a board may send its prompt right behind the EOT,
        // and that is the screen's.
        SaveReceived();
    } else {
        // A block whose SOH was lost or damaged: let the rest pass, then NAK.
        ++noiseBytes_;
        ReceiveError(true);
    }
}

// An EOT followed by the expected block number and its complement is a
// block whose SOH the line damaged. Only bytes already here count: the EOT
// is never held back waiting for more.
bool XmodemEngine::DamagedBlockStart() const {
    const std::span<const uint8_t> next = rings_.RxPeek();
    if (next.empty() || next[0] != expected_) return false;
    return next.size() < 2 || next[1] == static_cast<uint8_t>(255 - expected_);
}

void XmodemEngine::ReceiveBlockByte(uint8_t b) {
    // blockFill_ stays below the frame size on entry, because a full frame goes to BlockComplete,
    // which leaves this phase, and the next SOH sets the fill back to 1.
    block_[blockFill_++] = b;
    if (blockFill_ == FrameSize(receiveKind_)) BlockComplete();
    else Enter(Phase::ReceiveInBlock);
}

void XmodemEngine::BlockComplete() {
    // Set even for a block that then fails its check: its length was right, so the device does
    // speak XMODEM and later failures are worded accordingly.
    heardFrame_ = true;
    if (requests_.CancelAsked()) {
        CancelReceive();
        return;
    }
    if (CheckBlock(block_, receiveKind_) != BlockCheck::Good) {
        ReceiveError(true);
        return;
    }
    const uint8_t number = BlockNumber(block_);
    if (number == expected_) {
        // Tested before the ACK, so the sender is not told that a block was taken which is then
        // refused. Exactly 16 MiB, 131072 blocks, still fits.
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
        // The wait for the next block starts here, after the ACK was queued.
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
        // Any other number means that data is missing or from another place, and asking again
        // cannot bring back a block the sender has moved past.
        ReceiveFailed(Failure::OutOfStep, std::to_string(number));
    }
}

// Counts one error and asks again, at once or after a purge. The tenth error without a good block
// between ends the receive.
void XmodemEngine::ReceiveError(bool purge) {
    onlyTimeouts_ = false;
    if (++errors_ >= kMaxTries) {
        ReceiveFailed(heardFrame_ ? Failure::TooManyErrors : Failure::NoAnswer);
        return;
    }
    if (!purge) {
        AskForBlock();
        return;
    }
    // Whatever follows a damaged block belongs to it; let it pass first.
    purgeSince_ = clock_.Now();
    Enter(Phase::ReceivePurge);
}

void XmodemEngine::AskForBlock() {
    // Emptied before the NAK, so leftovers of the bad block are not read as the start of the
    // repeat.
    rings_.DiscardRx();
    SendByte(kNak);
    Enter(Phase::ReceiveAwaitBlock);
}

// Ctrl+C: the device is told, the user knows why.
void XmodemEngine::CancelReceive() {
    const size_t block = received_.size() / kDataSize + 1;
    SendByte(kCan);
    Show(kEraseCount);
    FinishReceive();
    Ended(false, "XMODEM receive cancelled at block " + std::to_string(block) + " (Ctrl+C); nothing was saved");
}

void XmodemEngine::ReceiveFailed(Failure why, std::string detail) {
    const size_t block = received_.size() / kDataSize + 1;
    if (why != Failure::CancelledByDevice) Send(kCanCan);
    Show(kEraseCount);
    std::string text = FailureText(why);
    if (why == Failure::OutOfStep) text = "the device sent block " + detail + " out of turn";
    FinishReceive();
    Failed("XMODEM receive stopped at block " + std::to_string(block) + ": " + text + ". Nothing was saved.");
}

void XmodemEngine::SaveReceived() {
    SendByte(kAck);
    Show(kEraseCount);
    const std::string data = FinishReceivedText(std::move(received_));
    Enter(Phase::ReceiveSaving);
    const auto path = given_ ? given_ : host_.ChooseSaveFile(XmodemSaveDialog(lastFileName_));
    // Ended while the dialog was open (the program closing).
    if (phase_ != Phase::ReceiveSaving) return;
    if (!path) {
        Ended(false, "XMODEM: " + std::to_string(data.size()) + " bytes received, not saved");
    } else if (!WriteWholeFile(*path, data)) {
        Failed(WriteErrorText(*path));
    } else {
        lastFileName_ = FileNameOf(*path);
        Ended(true, std::string("XMODEM (") + KindName(receiveKind_) + "): saved " + std::to_string(data.size()) +
                        " bytes to " + *path);
    }
    FinishReceive();
}

void XmodemEngine::FinishReceive() {
    received_.clear();
    // clear alone may keep the capacity, which can be up to 16 MiB after a large receive.
    received_.shrink_to_fit();
    requests_.Close(TransferKind::Receive);
    phase_ = Phase::Idle;
}

}  // namespace vx
