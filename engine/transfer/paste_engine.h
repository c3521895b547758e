#pragma once
// The paced paste: started from the clipboard or a text file, sent by the
// transferTimer tick one byte at a time while the device has lately sent escape
// sequences, and in line-sized chunks that wait for the device's LFs
// otherwise.
#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "common/sequence_stamp.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "transfer/paste_state.h"

namespace vx {

// the paste's open dialog.
FileDialogSpec PasteOpenDialog();

class PasteEngine {
public:
    static constexpr int kIdleIntervalMs = 300;
    static constexpr int kPasteIntervalMs = 15;
    static constexpr Millis kSlowModeAfterEscMs = 1000;
    static constexpr Millis kCrHoldMs = 300;
    static constexpr Millis kLineSilenceMs = 180;
    static constexpr int kChunkMax = 80;
    static constexpr int kFastLinkChunkMax = 40;
    static constexpr int32_t kFastLinkBaud = 120000;

    // What the paste works with: the text to send and its pace come from
    // the paste state, the device's echo from the link, the pace's mode
    // from the last escape sequence.
    struct Parts {
        Clock& clock;
        Host& host;
        ByteRings& rings;
        LinkStatus& link;
        PasteState& paste;
        SequenceStamp& escapes;
    };
    explicit PasteEngine(const Parts& parts)
        : clock_(parts.clock),
          host_(parts.host),
          rings_(parts.rings),
          link_(parts.link),
          paste_(parts.paste),
          escapes_(parts.escapes) {}

    bool Active() const { return paste_.Active(); }

    // "from clipboard" (Alt+P) and "from text file".
    void PasteFromClipboard();
    void PasteFromFile();
    // The same paste of a file given by name (a remote command); false with
    // nothing started when it cannot be read, is empty, or a paste runs.
    bool PasteFile(const std::string& path);
    // "CANCEL paste" (Alt+Z).
    void CancelPaste();

    // The paste branch of TransferTick.
    void PasteTick();
    // Bytes arrived: in fast mode the next line goes out as soon as the
    // device has echoed the last one's LF, not at the next tick. Does
    // nothing when that would have to wait for room.
    void StepOnArrival();
    // The interval transferTimer should have after the last tick.
    int Interval() const { return interval_; }

private:
    void Begin(std::string_view raw);
    void FastModeStep(Millis now);
    void SlowModeStep(Millis now);
    void EndPaste();
    void StopOnLostLink();

    Clock& clock_;
    Host& host_;
    ByteRings& rings_;
    LinkStatus& link_;
    PasteState& paste_;
    SequenceStamp& escapes_;
    int interval_ = kIdleIntervalMs;
};

}  // namespace vx
