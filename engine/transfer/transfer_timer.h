#pragma once
// transferTimer: one timer drives the paste and the XMODEM transfers. A tick runs
// the transfer while one is pending or running, the paste otherwise.
#include "transfer/paste_engine.h"
#include "transfer/xmodem_engine.h"

namespace vx {

class TransferTimer {
public:
    TransferTimer(const PasteEngine::Parts& pasteParts, const XmodemEngine::Parts& xmodemParts)
        : paste(pasteParts), xmodem(xmodemParts) {}

    void TransferTick() {
        if (xmodem.Due()) xmodem.TransferTick();
        else paste.PasteTick();
    }
    // Bytes arrived: a running transfer takes them at once; otherwise the
    // paste may send its next line.
    void StepOnArrival() {
        if (xmodem.Due()) xmodem.TransferTick();
        else paste.StepOnArrival();
    }
    // Whether the tick has anything to do: a paste, or a transfer pending
    // or running. With nothing, the timer may rest.
    bool Wanted() const { return xmodem.Due() || paste.Active(); }
    // The interval transferTimer should run at after this tick.
    int Interval() const { return xmodem.Busy() ? XmodemEngine::kStepIntervalMs : paste.Interval(); }

    PasteEngine paste;
    XmodemEngine xmodem;
};

}  // namespace vx
