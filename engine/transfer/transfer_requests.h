#pragma once
// The device's request for a transfer, from the moment the receive tick
// sees its announcement until its transfer is done with it. While a
// request is open the drain stops (only the transfer reads RxBuffer) and
// keys and the mouse send nothing, except once a send has sent its EOT;
// Ctrl+C asks a running transfer to stop. Also how a receive asks for its
// blocks (checksum or CRC), a setting of the user's.
namespace vx {

enum class TransferKind { Send, Receive };

struct TransferAnnouncement;
// The row of transfer_announcements.h that a key of this kind asks for.
const TransferAnnouncement& AnnouncementFor(TransferKind kind);

class TransferRequests {
public:
    // "XMODEM RECEIVE" asks us to send, "XMODEM SEND" to receive; the row
    // says which transfer runs.
    void Announce(const TransferAnnouncement& row);
    void Announce(TransferKind kind) { Announce(AnnouncementFor(kind)); }
    // The user starts the row's transfer with a plain receiver or sender on
    // the line, which announced nothing: a send then goes without the
    // board's CAN handshake and command line.
    void StartPlain(const TransferAnnouncement& row) {
        Announce(row);
        plain_ = true;
    }
    void StartPlain(TransferKind kind) { StartPlain(AnnouncementFor(kind)); }
    bool Plain() const { return plain_; }
    bool Open() const { return send_ || receive_; }
    bool IsOpen(TransferKind kind) const { return kind == TransferKind::Send ? send_ : receive_; }
    // The row announced for this kind (its key's while none was).
    const TransferAnnouncement& Announced(TransferKind kind) const {
        const TransferAnnouncement* row = kind == TransferKind::Send ? sendRow_ : receiveRow_;
        return row ? *row : AnnouncementFor(kind);
    }
    // Announced and not yet taken up by the transfer timer.
    bool Pending() const { return pending_; }
    // Keys and mouse reports are held back from the device.
    bool HoldsKeys() const { return Open() && !finishing_; }

    // The transfer timer starts the announced transfer: a cancel typed
    // before it does not count.
    bool TakeUp() {
        if (!pending_) return false;
        pending_ = false;
        cancel_ = false;
        finishing_ = false;
        return true;
    }
    // The send's last byte is out: what the user types goes to the device
    // again while the engine still reads the answer to it.
    void Finishing() { finishing_ = true; }
    // The transfer of this kind has ended.
    void Close(TransferKind kind) {
        (kind == TransferKind::Send ? send_ : receive_) = false;
        finishing_ = false;
    }
    // Every request ends, taken up or not (the link went away).
    void CloseAll() { send_ = receive_ = pending_ = cancel_ = finishing_ = plain_ = false; }

    void Cancel() { cancel_ = true; }
    bool CancelAsked() const { return cancel_; }

    // A receive asks with 'C' for CRC blocks first, then with NAK.
    bool ReceiveWithCrc = false;

private:
    bool send_ = false;
    bool receive_ = false;
    bool pending_ = false;
    bool cancel_ = false;
    bool finishing_ = false;
    bool plain_ = false;
    const TransferAnnouncement* sendRow_ = nullptr;
    const TransferAnnouncement* receiveRow_ = nullptr;
};

}  // namespace vx
