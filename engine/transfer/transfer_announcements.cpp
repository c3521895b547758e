#include "transfer/transfer_announcements.h"

#include <array>

#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"

namespace vx {

namespace {
template <class T>
std::unique_ptr<Transfer> Make(const TransferParts& parts) {
    return std::make_unique<T>(parts);
}

// Where transfers are chosen.
constexpr std::array kRows{
    TransferAnnouncement{"XMODEM RECEIVE", TransferKind::Send, "F11", "XMODEM", "sending to a plain XMODEM receiver",
                         &Make<XmodemSender>},
    TransferAnnouncement{"XMODEM SEND", TransferKind::Receive, "F12", "XMODEM", "receiving from a plain XMODEM sender",
                         &Make<XmodemReceiver>},
};

std::string Key(TransferKind kind) { return std::string(AnnouncementFor(kind).key); }
std::string Line(TransferKind kind) { return std::string(AnnouncementFor(kind).line); }
}  // namespace

const TransferAnnouncement& AnnouncementFor(TransferKind kind) {
    for (const TransferAnnouncement& row : kRows)
        if (row.kind == kind) return row;
    return kRows.front();
}

void TransferRequests::Announce(const TransferAnnouncement& row) {
    const bool send = row.kind == TransferKind::Send;
    (send ? send_ : receive_) = true;
    (send ? sendRow_ : receiveRow_) = &row;
    pending_ = true;
    plain_ = false;
}

const TransferAnnouncement* AnnouncementWatch::Take(uint8_t b, TransferRequests& requests) {
    if (b == '\n' || b == '\r' || (b >= 0x20 && b <= 0x7E)) {
        if (kept_.size() >= kKept) kept_.erase(0, 1);
        kept_.push_back(static_cast<char>(b));
    }
    const TransferAnnouncement* found = nullptr;
    for (const TransferAnnouncement& row : kRows) {
        if (kept_.find(std::string(row.line) + "\r\n") == std::string::npos) continue;
        requests.Announce(row);
        found = &row;
    }
    if (found) kept_.clear();
    return found;
}

std::string WaitingNote(TransferKind kind) { return Key(kind) + ": waiting for the device's " + Line(kind); }

std::string AnsweredNote(TransferKind asked, const TransferAnnouncement& row) {
    return Key(asked) + ": the device answered " + std::string(row.line);
}

std::string PlainStartNote(TransferKind kind) {
    return Key(kind) + ": no " + Line(kind) + " came; " + std::string(AnnouncementFor(kind).plainWords);
}

std::string NoAnswerNote(TransferKind kind, const std::string& askedWith) {
    return Key(kind) + ": the device did not answer " + askedWith;
}

std::string NoAnswerDetail(TransferKind kind, const std::string& askedWith, int32_t windowMs) {
    return "The terminal sent " + askedWith + "; a board whose BASIC has " +
           std::string(AnnouncementFor(kind).protocol) + " answers it at once with the line " + Line(kind) +
           ", and none came within " + std::to_string(windowMs) + " ms.";
}

std::string ReceiverAsksNote() { return Key(TransferKind::Send) + ": the receiver asks for the file"; }

}  // namespace vx
