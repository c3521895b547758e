/*
 * Recognises the lines with which a board announces a transfer and turns them into requests.
 * Received bytes go one at a time to AnnouncementWatch::Take, which compares its short history
 * with the table and passes a matching row to TransferRequests::Announce. The row carries the
 * factory that builds the transfer and the words the note functions use. The line names the
 * board's side and the kind the terminal's, so "XMODEM RECEIVE" belongs to a Send.
 */
#include "transfer/transfer_announcements.h"

#include <array>

#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"

namespace vx {

namespace {
// Gives each transfer class a plain function of the same signature, which a constexpr row can
// point to.
template <class T>
std::unique_ptr<Transfer> Make(const TransferParts& parts) {
    return std::make_unique<T>(parts);
}

// Where transfers are chosen.
constexpr std::array kRows{
    TransferAnnouncement{.line = "XMODEM RECEIVE",
                         .kind = TransferKind::Send,
                         .key = "F11",
                         .protocol = "XMODEM",
                         .plainWords = "sending to a plain XMODEM receiver",
                         .start = &Make<XmodemSender>,
                         .menu = "XMODEM send\u2026",
                         .receiverAsks = "\x15"},
    TransferAnnouncement{.line = "XMODEM SEND",
                         .kind = TransferKind::Receive,
                         .key = "F12",
                         .protocol = "XMODEM",
                         .plainWords = "receiving from a plain XMODEM sender",
                         .start = &Make<XmodemReceiver>,
                         .menu = "XMODEM receive\u2026",
                         .receiverAsks = ""},
};

// A row without a key of its own is named by its protocol.
std::string Key(const TransferAnnouncement& row) { return std::string(row.key.empty() ? row.protocol : row.key); }
// Copied into a std::string so that the notes can join it with +.
std::string Line(const TransferAnnouncement& row) { return std::string(row.line); }
}  // namespace

std::span<const TransferAnnouncement> TransferRows() { return kRows; }

const TransferAnnouncement* TransferRowForKey(std::string_view key) {
    for (const TransferAnnouncement& row : kRows)
        if (!key.empty() && row.key == key) return &row;
    return nullptr;
}

const TransferAnnouncement& AnnouncementFor(TransferKind kind) {
    for (const TransferAnnouncement& row : kRows)
        if (row.kind == kind) return row;
    return kRows.front();
}

// Keeps the row's address, so the row must outlive the requests; the table's rows are static. A
// request of the other kind stays open.
void TransferRequests::Announce(const TransferAnnouncement& row) {
    const bool send = row.kind == TransferKind::Send;
    (send ? send_ : receive_) = true;
    (send ? sendRow_ : receiveRow_) = &row;
    pending_ = true;
    // StartPlain sets this again after calling here, so the order there matters.
    plain_ = false;
}

const TransferAnnouncement* AnnouncementWatch::Take(uint8_t b, TransferRequests& requests) {
    // Other bytes are skipped rather than ending the match, so a NUL inside an announcement does
    // no harm.
    if (b == '\n' || b == '\r' || (b >= 0x20 && b <= 0x7E)) {
        // The oldest byte drops out at 31. A row's line with its CR LF must fit in that: "XMODEM
        // RECEIVE" needs 14 + 2 = 16, and a line over 29 characters could never match.
        if (kept_.size() >= kKept) kept_.erase(0, 1);
        kept_.push_back(static_cast<char>(b));
    }
    const TransferAnnouncement* found = nullptr;
    for (const TransferAnnouncement& row : kRows) {
        // Found anywhere in the history, so other text may precede the announcement on its line.
        if (kept_.find(std::string(row.line) + "\r\n") == std::string::npos) continue;
        requests.Announce(row);
        found = &row;
    }
    // Left in place, the same line would be found and announced again at the next byte.
    if (found) kept_.clear();
    return found;
}

std::string WaitingNote(const TransferAnnouncement& asked) {
    return Key(asked) + ": waiting for the device's " + Line(asked);
}

// The two rows can differ: F11 answered by the other line reads "F11: the device answered XMODEM
// SEND".
std::string AnsweredNote(const TransferAnnouncement& asked, const TransferAnnouncement& row) {
    return Key(asked) + ": the device answered " + std::string(row.line);
}

std::string PlainStartNote(const TransferAnnouncement& asked) {
    return Key(asked) + ": no " + Line(asked) + " came; " + std::string(asked.plainWords);
}

std::string NoAnswerNote(const TransferAnnouncement& asked, const std::string& askedWith) {
    return Key(asked) + ": the device did not answer " + askedWith;
}

std::string NoAnswerDetail(const TransferAnnouncement& asked, const std::string& askedWith, int32_t windowMs) {
    return "The terminal sent " + askedWith + "; a board whose BASIC has " + std::string(asked.protocol) +
           " answers it at once with the line " + Line(asked) + ", and none came within " + std::to_string(windowMs) +
           " ms.";
}

std::string ReceiverAsksNote(const TransferAnnouncement& asked) {
    return Key(asked) + ": the receiver asks for the file";
}

}  // namespace vx
