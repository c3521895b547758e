#pragma once
// What the rest of the terminal needs to know about a running paste.
#include <cstdint>
#include <string>

#include "common/clock.h"

namespace vx {

struct PasteState {
    int32_t PastePos = 0;  // 0 = no paste in progress; otherwise 1-based next byte
    int32_t PasteSize = 0;
    std::string PasteText;
    Millis PasteStart = 0;
    Millis PasteLastSend = 0;
    bool PasteCrPending = false;  // slow mode's last byte was CR
    Millis PasteCrTime = 0;

    bool Active() const { return PastePos != 0; }
    // Bytes still to send, as the status line shows them; 0 with no paste.
    int32_t Remaining() const { return Active() ? PasteSize - PastePos + 1 : 0; }
    void Cancel() {
        PastePos = 0;
        PasteSize = 0;
        PasteText.clear();
    }
};

}  // namespace vx
