#pragma once
// The lines a board sends when it is ready for a transfer ("XMODEM RECEIVE":
// it receives, the terminal sends), the keys that ask for them, the menu's
// items for them, and which transfer each one starts. The receive pump
// watches for these lines for a short while after the key; a new protocol is
// its own classes and its rows here.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "transfer/transfer.h"
#include "transfer/transfer_requests.h"

namespace vx {

struct TransferAnnouncement {
    std::string_view line;  // followed by CR LF on the line
    TransferKind kind;      // the terminal's side
    std::string_view key;   // the key that asks for it
    std::string_view protocol;
    // What the menu's command does when no line came, for its note.
    std::string_view plainWords;
    std::unique_ptr<Transfer> (*start)(const TransferParts& parts);
    // The menu's item that does what the key does, and starts the transfer
    // all the same when no line came; none when empty. The menu shows the
    // items in the table's order.
    std::string_view menu;
    // A send's row: the bytes any of which a plain receiver asks for the
    // file with, which start the send while the menu's command waits.
    std::string_view receiverAsks;
};

// Every row, in the table's order.
std::span<const TransferAnnouncement> TransferRows();
// The first row whose key is this one ("F11"), or none.
const TransferAnnouncement* TransferRowForKey(std::string_view key);

// The announcement lines among the received bytes.
class AnnouncementWatch {
public:
    static constexpr size_t kKept = 31;
    // Takes one received byte (printable ones, CR and LF are kept); every
    // row whose line with its CR LF is among the bytes kept is announced,
    // and the last of them returned (the bytes kept are then dropped).
    const TransferAnnouncement* Take(uint8_t b, TransferRequests& requests);
    void Clear() { kept_.clear(); }
    const std::string& SoFar() const { return kept_; }

private:
    std::string kept_;
};

// The notes of a transfer asked for with its key; askedWith is the key's
// bytes as a person reads them.
std::string WaitingNote(const TransferAnnouncement& asked);
// The device answered the key of the row asked with the line of row.
std::string AnsweredNote(const TransferAnnouncement& asked, const TransferAnnouncement& row);
std::string PlainStartNote(const TransferAnnouncement& asked);
std::string NoAnswerNote(const TransferAnnouncement& asked, const std::string& askedWith);
std::string NoAnswerDetail(const TransferAnnouncement& asked, const std::string& askedWith, int32_t windowMs);
// A plain receiver asked for the file before the window closed.
std::string ReceiverAsksNote(const TransferAnnouncement& asked);

}  // namespace vx
