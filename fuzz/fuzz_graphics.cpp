// Device bytes through the graphics command interpreter onto a 640 × 384
// layer. The first byte picks how the rest is read: raw bytes, or lines
// that are each sent as one command (DLE before, CR after) so that every
// command and its parameters are reached quickly; and whether the size
// query may reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/graphics_interpreter.h"
#include "graphics/graphics_layer.h"
#include "common/reply_channel.h"

namespace {

class CountingReplies final : public vx::ReplyChannel {
public:
    explicit CountingReplies(bool allowed) : allowed_(allowed) {}
    bool CanReply() const override { return allowed_; }
    void Reply(std::string_view s) override {
        if (s != "640, 384\r") __builtin_trap();
    }

private:
    bool allowed_;
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Feed(vx::GraphicsInterpreter& gfx, uint8_t b) {
    const bool passThrough = !gfx.GfxActive && b != 0x10 && !(gfx.SkipLf && b == 0x0A);
    const std::span<const uint8_t> out = gfx.FeedGraphicsByte(b);
    Check(out.size() <= vx::GraphicsInterpreter::kMaxCommand + 1);
    Check(gfx.GfxBuffer().size() <= vx::GraphicsInterpreter::kMaxCommand);
    Check(gfx.GfxActive || gfx.GfxBuffer().empty());
    if (passThrough) Check(out.size() == 1 && out[0] == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const bool lineMode = (mode & 1) != 0;
    // One layer for all runs: a fresh megabyte per run would cost more than
    // most inputs.
    static vx::GraphicsLayer layer(640, 384);
    layer.Resize(640, 384);
    layer.SetInk(255, 0, 0, 1);
    layer.MoveTo(0, 0);
    layer.Visible = false;
    CountingReplies replies((mode & 2) != 0);
    vx::GraphicsInterpreter gfx(layer, replies);
    bool lineStart = true;
    for (size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        if (!lineMode) {
            Feed(gfx, b);
            continue;
        }
        if (b == '\n') {
            Feed(gfx, 0x0D);
            lineStart = true;
            continue;
        }
        if (lineStart) Feed(gfx, 0x10);
        lineStart = false;
        Feed(gfx, b);
    }
    if (lineMode && !lineStart) Feed(gfx, 0x0D);
    return 0;
}
