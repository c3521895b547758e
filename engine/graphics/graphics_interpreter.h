#pragma once
// In-band graphics commands: a line from DLE to CR naming CLEAR, INK, LINE,
// PLOT, ARC, FILL, MOVETO, DRAWTO, SCROLL or the size query "?". Bytes that
// are not part of a command pass through; a command that fails is given
// back as text.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/control_bytes.h"
#include "graphics/graphics_layer.h"
#include "common/reply_channel.h"

namespace vx {

// A command parameter: a real number (optional sign, digits, optional '.'
// fraction, optional exponent) truncated toward zero and saturated to the
// 32-bit range; nothing when the text is empty or not a number.
std::optional<int32_t> ParseGraphicsNumber(std::string_view text);

class GraphicsInterpreter {
public:
    static constexpr int kMaxCommand = 250;

    GraphicsInterpreter(GraphicsLayer& layer, ReplyChannel& replies) : layer_(layer), replies_(replies) {}

    // One byte in; the bytes to hand on to text output out. The span stays
    // valid until the next call.
    std::span<const uint8_t> FeedGraphicsByte(uint8_t b);

    // Shortcuts for the receive path's fast paths: true when this byte, or a
    // run of printable bytes, would be handed on unchanged, which the caller
    // then writes itself. They keep the state as FeedGraphicsByte would.
    bool PassesPlainByte(uint8_t b) {
        if (GfxActive || b == kDle || (SkipLf && b == kLf)) return false;
        SkipLf = false;
        return true;
    }
    bool PassesPrintableRun() {
        if (GfxActive) return false;
        SkipLf = false;
        return true;
    }

    bool GfxActive = false;
    bool SkipLf = false;
    std::span<const uint8_t> GfxBuffer() const { return {buffer_.data(), length_}; }

private:
    std::span<const uint8_t> GfxFail();
    // Parses and runs the collected command; false when it fails.
    bool Execute();
    // Answers "?" with the layer size, when a reply may be sent.
    void ReplySize();

    GraphicsLayer& layer_;
    ReplyChannel& replies_;
    std::array<uint8_t, 256> buffer_{};
    size_t length_ = 0;
    std::array<uint8_t, 256> released_{};
    uint8_t single_ = 0;
};

}  // namespace vx
