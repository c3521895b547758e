#include "transfer/transfer_timer.h"

#include <cstdio>

#include "common/platform_files.h"
#include "transfer/transfer_announcements.h"

namespace vx {

namespace {
bool WriteWholeFile(const std::string& path, const std::string& data) {
    std::FILE* f = OpenStream(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
}  // namespace

TransferTimer::TransferTimer(const PasteEngine::Parts& pasteParts, const Parts& parts)
    : paste(pasteParts),
      host_(parts.host),
      rings_(parts.rings),
      link_(parts.link),
      requests_(parts.requests),
      report_(parts.clock, parts.host, parts.note),
      transferParts_{parts.clock, parts.rings, parts.link, parts.requests, parts.text, report_} {}

TransferTimer::~TransferTimer() = default;

void TransferTimer::TransferTick() {
    if (!Due()) {
        paste.PasteTick();
        return;
    }
    RunTransfer();
}

void TransferTimer::StepOnArrival() {
    if (!Due()) {
        paste.StepOnArrival();
        return;
    }
    RunTransfer();
}

// What needs the user runs after the step returned, when no transfer is
// inside a call: a chooser's or a box's event loop may run the next tick.
void TransferTimer::RunTransfer() {
    StepTransfer();
    AnswerFileAsk();
    report_.ShowBoxes();
}

void TransferTimer::StepTransfer() {
    if (!Busy() && requests_.TakeUp()) {
        // Announced on a link that is gone already: nothing to answer.
        if (!link_.Online()) requests_.CloseAll();
        else StartOpen();
    }
    while (running_) {
        running_->Step();
        if (running_->Busy()) return;
        running_.reset();
        // A send and a receive announced together: the receive follows.
        StartOpen();
    }
}

void TransferTimer::StartOpen() {
    for (const TransferKind kind : {TransferKind::Send, TransferKind::Receive}) {
        if (!requests_.IsOpen(kind)) continue;
        running_ = requests_.Announced(kind).start(transferParts_);
        running_->Start();
        return;
    }
}

void TransferTimer::AnswerFileAsk() {
    while (running_) {
        std::optional<FileAsk> ask = running_->TakeFileAsk();
        if (!ask) return;
        const std::optional<std::string>& given = report_.GivenFile();
        const std::optional<std::string> path = given       ? given
                                                : ask->save ? host_.ChooseSaveFile(ask->dialog)
                                                            : host_.ChooseOpenFile(ask->dialog);
        // Ended while the chooser was open (the port closed, the program
        // closing): nothing is written.
        if (!running_ || !running_->AwaitsFile()) return;
        const bool written = ask->save && path && WriteWholeFile(*path, ask->data);
        running_->FileAnswered(path, written);
        StepTransfer();
    }
}

bool TransferTimer::Abandon() {
    if (!Busy() && !requests_.Open()) return false;
    const TransferKind kind = requests_.IsOpen(TransferKind::Send) ? TransferKind::Send : TransferKind::Receive;
    const std::string protocol(requests_.Announced(kind).protocol);
    rings_.DiscardTx();
    rings_.SendText(kCanCan);
    if (running_) running_->Abandon();
    requests_.CloseAll();
    report_.Record(false, protocol + " transfer abandoned: the port closed");
    return true;
}

}  // namespace vx
