// The zoom's cost per frame: the 640 × 384 picture of the default font
// scaled by whole pixels, the whole screen (a full redraw, a scroll) and
// one row of cells (a line typed), at 2x and 3x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "terminal/screen_zoom.h"

namespace {

constexpr int kWidth = 640, kHeight = 384, kRowHeight = 16;

void BM_Zoom(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    std::vector<uint32_t> src(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint32_t> dst(src.size() * static_cast<size_t>(factor * factor));
    for (auto _ : state) {
        vx::ScalePixels(src.data(), kWidth, kWidth, rows, dst.data(), kWidth * factor, factor);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * rows * 4 * factor * factor);
}
BENCHMARK(BM_Zoom)
    ->ArgNames({"factor", "pixel_rows"})
    ->Args({2, kHeight})
    ->Args({3, kHeight})
    ->Args({2, kRowHeight})
    ->Args({3, kRowHeight});

}  // namespace

BENCHMARK_MAIN();
