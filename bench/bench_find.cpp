// Finding text in a full history: 100,000 rows of numbered program lines,
// one in a hundred with the word searched for, searched whole as the find
// bar does on every key typed and every Enter. Case-folded (lower-case
// needle) and case-matched (a capital), a word that is not there, and a
// one-letter needle that matches on every row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/clock.h"
#include "common/host.h"
#include "terminal/history_find.h"
#include "terminal/terminal.h"

namespace {

class QuietHost final : public vx::Host {};

// A terminal whose history holds 100,000 rows and whose screen is full.
vx::Terminal& FullHistory() {
    static vx::ManualClock clock;
    static QuietHost host;
    static vx::Terminal* term = [] {
        auto* t = new vx::Terminal(clock, host);
        t->history.SetLimit(vx::History::kMaxLines);
        std::string s;
        char line[96];
        for (int i = 0; i < vx::History::kMaxLines + vx::TextSurface::kRows; ++i) {
            std::snprintf(line, sizeof line, "\x1b[3%dm%06d PRINT \"LINE %d\"%s\x1b[0m\r\n", i % 8, i, i,
                          i % 100 == 42 ? " : REM Error in the loop" : "");
            s += line;
        }
        for (char c : s) t->pump.Receive(static_cast<uint8_t>(c));
        return t;
    }();
    return *term;
}

void Search(benchmark::State& state, const char* needle) {
    vx::Terminal& t = FullHistory();
    vx::HistoryFind find;
    for (auto _ : state) {
        find.Search(t.history, t.surface, needle);
        benchmark::DoNotOptimize(find.Matches().data());
    }
    state.counters["rows"] = t.history.Size() + vx::TextSurface::kRows;
    state.counters["matches"] = static_cast<double>(find.Matches().size());
}

void BM_FindFolded(benchmark::State& s) { Search(s, "error"); }
void BM_FindMatchingCase(benchmark::State& s) { Search(s, "Error"); }
void BM_FindAbsent(benchmark::State& s) { Search(s, "xyzzy"); }
void BM_FindEveryRow(benchmark::State& s) { Search(s, "p"); }

BENCHMARK(BM_FindFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMatchingCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
