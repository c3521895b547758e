#pragma once
// The device's request for a transfer, from the moment the receive tick
// sees its announcement until the transfer engine is done with it. While a
// request is open the drain stops (only the transfer reads RxBuffer) and
// keys and the mouse send nothing; Ctrl+C asks a running transfer to stop.
namespace vx {

enum class TransferKind { Send, Receive };

class TransferRequests {
public:
    // "XMODEM RECEIVE" asks us to send, "XMODEM SEND" to receive.
    void Announce(TransferKind kind) {
        (kind == TransferKind::Send ? send_ : receive_) = true;
        pending_ = true;
    }
    bool Open() const { return send_ || receive_; }
    bool IsOpen(TransferKind kind) const { return kind == TransferKind::Send ? send_ : receive_; }
    // Announced and not yet taken up by the transfer engine.
    bool Pending() const { return pending_; }

    // The transfer engine starts the announced transfer: a cancel typed
    // before it does not count.
    bool TakeUp() {
        if (!pending_) return false;
        pending_ = false;
        cancel_ = false;
        return true;
    }
    // The transfer of this kind has ended.
    void Close(TransferKind kind) { (kind == TransferKind::Send ? send_ : receive_) = false; }

    void Cancel() { cancel_ = true; }
    bool CancelAsked() const { return cancel_; }

private:
    bool send_ = false;
    bool receive_ = false;
    bool pending_ = false;
    bool cancel_ = false;
};

}  // namespace vx
