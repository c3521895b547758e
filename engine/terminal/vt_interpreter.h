#pragma once
// The VT escape interpreter: the first stage of the receive path. Ordinary
// bytes pass through; known sequences act on the text layer; a sequence it
// cannot carry out is handed on as text so the user sees what came.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/clock.h"
#include "terminal/reply_channel.h"
#include "terminal/text_layer.h"

namespace vx {

struct SavedCursorSlot {
    int32_t col = -1;
    int32_t row = -1;
    int32_t fg = -1;
    int32_t bg = -1;
    uint8_t style = 0;
    bool dim = false;
    bool reverse = false;
};

class VtInterpreter {
public:
    static constexpr size_t kMaxSequence = 250;

    VtInterpreter(TextLayer& text, ReplyChannel& replies, Clock& clock)
        : text_(text), replies_(replies), clock_(clock) {}

    // One byte in; what the next stage receives out (valid until the next
    // call): empty while collecting or after an accepted sequence, the byte
    // itself outside sequences, the whole sequence when it is rejected.
    std::span<const uint8_t> VtProcess(uint8_t b);

    bool EscActive = false;
    uint16_t MouseModes = 0;
    Millis EscStamp = 0;
    SavedCursorSlot SavedCursor;
    std::span<const uint8_t> EscBuffer() const { return {buffer_.data(), length_}; }

private:
    enum class Outcome { Collecting, Accept, Reject };

    Outcome ControlSequence(uint8_t final, std::string_view p);
    Outcome EscSequence(uint8_t b);
    Outcome SelectGraphicRendition(std::string_view p);
    Outcome SetMode(std::string_view p, bool on);
    std::span<const uint8_t> Finish(Outcome o);

    TextLayer& text_;
    ReplyChannel& replies_;
    Clock& clock_;
    std::array<uint8_t, 256> buffer_{};
    size_t length_ = 0;
    std::array<uint8_t, 256> released_{};
    uint8_t single_ = 0;
};

}  // namespace vx
