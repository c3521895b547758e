// Graphics command throughput: a stream of DLE commands with some text
// between them, through the graphics interpreter onto a 640 × 384 layer.
// One stream per kind of command and one that mixes them all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "graphics/graphics_interpreter.h"
#include "graphics/graphics_layer.h"
#include "common/reply_channel.h"

namespace {

// The least size of a stream, 2 MiB. MakeStream checks it only between rounds, so a stream ends
// with a whole round and runs a little over.
constexpr size_t kStreamBytes = 2 << 20;

class NoReplies final : public vx::ReplyChannel {
public:
    bool CanReply() const override { return false; }
    void Reply(std::string_view) override {}
};

// Deterministic numbers so every run draws the same picture.
class Numbers {
public:
    int Next(int lo, int hi) {
        // The unsigned product wraps modulo 2^64, which is defined. The shift drops the low 33
        // bits, whose patterns repeat soonest in such a generator. Needs hi >= lo; with -3 and 3
        // the remainder is 0..6 and the result -3..3.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + static_cast<int>((state_ >> 33) % static_cast<uint64_t>(hi - lo + 1));
    }

private:
    uint64_t state_ = 42;
};

// The first four values double as the case numbers MakeStream draws with Next(0, 3), so a new kind
// must go before kMixed and widen that draw.
enum Kind { kLines, kArcs, kFills, kScrolls, kMixed };

void AppendCommand(std::string& out, const std::string& body) {
    out += '\x10';
    out += body;
    out += "\r\n";
}

std::string Num(int v) { return std::to_string(v); }

void AppendLine(std::string& out, Numbers& n) {
    // Ends may fall some 50 pixels outside the 640 × 384 layer on any side, so lines that leave it
    // are part of the load.
    AppendCommand(out, "LINE " + Num(n.Next(-50, 690)) + " " + Num(n.Next(-50, 430)) + " " + Num(n.Next(-50, 690)) +
                           " " + Num(n.Next(-50, 430)));
}

void AppendArc(std::string& out, Numbers& n) {
    const int x = n.Next(0, 600), y = n.Next(0, 350);
    AppendCommand(out, "ARC " + Num(x) + "," + Num(y) + "," + Num(x + n.Next(10, 200)) + "," +
                           Num(y + n.Next(10, 150)) + "," + Num(n.Next(0, 359)) + "," + Num(n.Next(0, 359)));
}

// A small box in the current ink, then a fill of its inside.
void AppendFill(std::string& out, Numbers& n) {
    // The box reaches x = 630 and y = 370 at most, so all four sides lie on the layer and the
    // outline closes.
    const int x = n.Next(0, 580), y = n.Next(0, 330), w = n.Next(8, 50), h = n.Next(8, 40);
    AppendCommand(out, "M " + Num(x) + " " + Num(y));
    AppendCommand(out, "D " + Num(x + w) + " " + Num(y));
    AppendCommand(out, "D " + Num(x + w) + " " + Num(y + h));
    AppendCommand(out, "D " + Num(x) + " " + Num(y + h));
    AppendCommand(out, "D " + Num(x) + " " + Num(y));
    // w and h are at least 8, so the start point is 4 or more pixels from each side: x = 100 and w
    // = 8 give 104.
    AppendCommand(out, "FILL " + Num(x + w / 2) + " " + Num(y + h / 2));
}

void AppendScroll(std::string& out, Numbers& n) {
    const int x = n.Next(0, 500), y = n.Next(0, 250);
    // The far corner is at most 500 + 139 = 639 and 250 + 133 = 383, the last pixel of the layer.
    AppendCommand(out, "SCROLL " + Num(x) + " " + Num(y) + " " + Num(x + n.Next(20, 139)) + " " +
                           Num(y + n.Next(20, 133)) + " " + Num(n.Next(-3, 3)) + " " + Num(n.Next(-3, 3)));
}

void AppendInk(std::string& out, Numbers& n) {
    AppendCommand(out, "INK " + Num(n.Next(1, 255)) + " " + Num(n.Next(0, 255)) + " " + Num(n.Next(0, 255)) + " " +
                           Num(n.Next(1, 4)));
}

std::string MakeStream(Kind kind) {
    Numbers n;
    std::string out;
    while (out.size() < kStreamBytes) {
        AppendInk(out, n);
        for (int i = 0; i < 8; ++i) {
            // A single kind is its own case number and takes nothing from n; kMixed draws one for
            // each command.
            const int pick = kind == kMixed ? n.Next(0, 3) : kind;
            switch (pick) {
                case kLines: AppendLine(out, n); break;
                case kArcs: AppendArc(out, n); break;
                case kFills: AppendFill(out, n); break;
                case kScrolls: AppendScroll(out, n); break;
            }
        }
        out += "READY\r\n";
    }
    return out;
}

// The stream is built before timing starts. Layer and interpreter outlive the iterations, so each
// pass after the first draws over the picture the last one left.
void BM_GraphicsStream(benchmark::State& state) {
    const std::string stream = MakeStream(static_cast<Kind>(state.range(0)));
    vx::GraphicsLayer layer(640, 384);
    NoReplies replies;
    vx::GraphicsInterpreter gfx(layer, replies);
    size_t released = 0;
    for (auto _ : state) {
        for (const char c : stream) released += gfx.FeedGraphicsByte(static_cast<uint8_t>(c)).size();
        benchmark::DoNotOptimize(layer.Pixels().data());
    }
    benchmark::DoNotOptimize(released);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_GraphicsStream)
    ->ArgName("kind")
    ->Arg(kLines)
    ->Arg(kArcs)
    ->Arg(kFills)
    ->Arg(kScrolls)
    ->Arg(kMixed)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
