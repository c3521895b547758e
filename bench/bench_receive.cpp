// Receive-path throughput: device bytes through RxBuffer, the drain, the VT
// and graphics interpreters onto the text surface, next to libvterm's screen
// layer on the same streams.
//
//   bench_receive                          Google Benchmark run
//   bench_receive --file PATH [flags]      the same on the bytes of a file
//   bench_receive --passes N STREAM        N plain passes (for instruction counts)
//   bench_receive --passes N --file PATH   N plain passes over a file
// (--libvterm after the passes forms feeds libvterm instead.)
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "streams.h"
#include "terminal/terminal.h"

#if VX_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace {

constexpr size_t kStreamBytes = 4 << 20;

// The bytes of --file; stream number 3.
std::string file_stream;

const std::string& Stream(int which) {
    static const std::string text = vx::bench::TextLines(kStreamBytes);
    static const std::string full = vx::bench::FullScreen(kStreamBytes);
    static const std::string scroll = vx::bench::ScrollRegion(kStreamBytes);
    if (which == 3) return file_stream;
    return which == 0 ? text : which == 1 ? full : scroll;
}

bool LoadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    file_stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !file_stream.empty();
}

class NullHost final : public vx::Host {};

// The drain as the 15 ms tick runs it, minus the tick: the I/O thread's
// RxPut, then the budgeted drain until the ring is empty.
void FeedVexilon(vx::Terminal& term, const std::string& s) {
    constexpr size_t kChunk = 65536;
    for (size_t pos = 0; pos < s.size(); pos += kChunk) {
        const size_t n = std::min(kChunk, s.size() - pos);
        term.rings.RxPutSpan({reinterpret_cast<const uint8_t*>(s.data()) + pos, n});
        while (term.rings.RxLevel() > 0) term.pump.Drain(term.clock.Now(), vx::ReceivePump::kDrainBudgetMs);
    }
}

void BM_Vexilon(benchmark::State& state) {
    const std::string& s = Stream(static_cast<int>(state.range(0)));
    vx::SystemClock clock;
    NullHost host;
    auto term = std::make_unique<vx::Terminal>(clock, host);
    for (auto _ : state) FeedVexilon(*term, s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

#if VX_HAVE_LIBVTERM
void FeedVterm(VTerm* vt, const std::string& s) {
    for (size_t pos = 0; pos < s.size(); pos += 4096) {
        vterm_input_write(vt, s.data() + pos, std::min<size_t>(4096, s.size() - pos));
    }
}

void BM_Libvterm(benchmark::State& state) {
    const std::string& s = Stream(static_cast<int>(state.range(0)));
    VTerm* vt = vterm_new(24, 80);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) FeedVterm(vt, s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    vterm_free(vt);
}
#endif

int PlainPasses(int passes, const char* which, bool vterm) {
    const int stream = std::strcmp(which, "--file") == 0 ? 3
                       : std::strcmp(which, "text") == 0 ? 0
                       : std::strcmp(which, "full") == 0 ? 1
                                                         : 2;
    const std::string& s = Stream(stream);
    if (vterm) {
#if VX_HAVE_LIBVTERM
        VTerm* vt = vterm_new(24, 80);
        vterm_screen_reset(vterm_obtain_screen(vt), 1);
        for (int i = 0; i < passes; ++i) FeedVterm(vt, s);
        vterm_free(vt);
        return 0;
#else
        return 1;
#endif
    }
    vx::SystemClock clock;
    NullHost host;
    auto term = std::make_unique<vx::Terminal>(clock, host);
    for (int i = 0; i < passes; ++i) FeedVexilon(*term, s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--passes") == 0) {
        int next = 4;
        if (std::strcmp(argv[3], "--file") == 0) {
            if (argc < 5 || !LoadFile(argv[4])) {
                std::cerr << "bench_receive: no bytes to read from the file\n";
                return 2;
            }
            next = 5;
        }
        const bool vterm = argc > next && std::strcmp(argv[next], "--libvterm") == 0;
        return PlainPasses(std::atoi(argv[2]), argv[3], vterm);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--file") == 0) {
        if (!LoadFile(argv[2])) {
            std::cerr << "bench_receive: no bytes to read from " << argv[2] << "\n";
            return 2;
        }
        // The file's benchmarks only; the rest of the arguments are Google Benchmark's.
        benchmark::RegisterBenchmark("BM_Vexilon/file", BM_Vexilon)->Arg(3)->Unit(benchmark::kMillisecond);
#if VX_HAVE_LIBVTERM
        benchmark::RegisterBenchmark("BM_Libvterm/file", BM_Libvterm)->Arg(3)->Unit(benchmark::kMillisecond);
#endif
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    } else {
        benchmark::RegisterBenchmark("BM_Vexilon", BM_Vexilon)
            ->DenseRange(0, 2)
            ->ArgName("stream")
            ->Unit(benchmark::kMillisecond);
#if VX_HAVE_LIBVTERM
        benchmark::RegisterBenchmark("BM_Libvterm", BM_Libvterm)
            ->DenseRange(0, 2)
            ->ArgName("stream")
            ->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
