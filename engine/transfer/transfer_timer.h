#pragma once
// transferTimer: one timer drives the paste and the file transfers. A tick
// runs the transfer while one is pending or running, the paste otherwise.
// The transfer runs through the Transfer interface: a pending request
// starts the transfer its announcement's row names, and a file the
// transfer asks for is asked here after its step returned (a chooser, or
// the file a remote command gave), so a chooser's event loop never runs
// inside a step.
#include <memory>

#include "transfer/paste_engine.h"
#include "transfer/transfer.h"

namespace vx {

class TransferTimer {
public:
    static constexpr int kStepIntervalMs = 5;  // transferTimer while a transfer runs

    // What the transfers work with.
    struct Parts {
        Clock& clock;
        Host& host;
        ByteRings& rings;
        LinkStatus& link;
        TransferRequests& requests;
        TextOutput& text;
        StatusNote& note;
    };
    TransferTimer(const PasteEngine::Parts& pasteParts, const Parts& parts);
    ~TransferTimer();

    void TransferTick();
    // Bytes arrived: a running transfer takes them at once; otherwise the
    // paste may send its next line.
    void StepOnArrival();
    // Whether the tick has anything to do: a paste, or a transfer pending
    // or running. With nothing, the timer may rest.
    bool Wanted() const { return Due() || paste.Active(); }
    // The interval transferTimer should run at after this tick.
    int Interval() const { return Busy() ? kStepIntervalMs : paste.Interval(); }

    // A transfer has been taken up and has not ended.
    bool Busy() const { return running_ && running_->Busy(); }
    // The transfer branch of the tick runs instead of the paste.
    bool Due() const { return Busy() || requests_.Pending(); }
    // The program ends or the link is closed on purpose: a running or
    // announced transfer ends, and the device is told with CAN CAN so it
    // does not wait. True when there was one (the CANs are queued).
    bool Abandon();

    // The file given instead of the next chooser, and how the last
    // transfer ended.
    TransferReport& Report() { return report_; }
    const TransferReport& Report() const { return report_; }

    PasteEngine paste;

private:
    // One step of the running transfer; a pending request starts one, and
    // a transfer that ends hands over to the other kind when that is open.
    void StepTransfer();
    // The step, then the file question and the boxes of failed transfers.
    void RunTransfer();
    void StartOpen();
    // The running transfer's file question: asked, answered, a save
    // written, and the transfer stepped on.
    void AnswerFileAsk();

    Host& host_;
    ByteRings& rings_;
    LinkStatus& link_;
    TransferRequests& requests_;
    TransferReport report_;
    TransferParts transferParts_;
    std::unique_ptr<Transfer> running_;
};

}  // namespace vx
