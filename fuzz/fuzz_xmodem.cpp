// Whatever a device answers during an XMODEM transfer, in either direction:
// the engine must neither crash nor hang, and must end the transfer. The
// choosers and boxes tick the timer, as their modal event loops do.
// The first byte picks the direction and how the bytes are spread over ticks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "terminal/component_parts.h"
#include "common/clock.h"
#include "common/host.h"
#include "terminal/terminal.h"
#include "transfer/transfer_timer.h"

namespace {

class FileHost final : public vx::Host {
public:
    std::optional<std::string> ChooseOpenFile(const vx::FileDialogSpec&) override {
        InLoop();
        return program;
    }
    std::optional<std::string> ChooseSaveFile(const vx::FileDialogSpec&) override {
        InLoop();
        return saved;
    }
    void ShowMessage(std::string_view) override { InLoop(); }
    void InLoop() {
        if (timer) timer->TransferTick();
    }
    std::string program;
    std::string saved;
    vx::TransferTimer* timer = nullptr;
};

const std::string& Scratch(const char* name) {
    static std::string dir = [] {
        std::string d = "/tmp/vx_fuzz_xmodem_" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        std::ofstream(d + "/program.bas") << "10 PRINT \"HELLO\"\n20 GOTO 10\n";
        return d;
    }();
    static std::string program = dir + "/program.bas";
    static std::string saved = dir + "/saved.bas";
    return std::string(name) == "program" ? program : saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const size_t perTick = 1 + (mode >> 1) % 64;
    ++data;
    --size;

    vx::ManualClock clock;
    FileHost host;
    host.program = Scratch("program");
    host.saved = Scratch("saved");
    vx::Terminal term(clock, host);
    term.link.LinkState = vx::kOnline;
    term.link.CycleStamp = clock.Now();
    if (mode & 1) {
        term.pump.Transfers.Announce(vx::TransferKind::Send);
    } else {
        term.pump.Transfers.Announce(vx::TransferKind::Receive);
    }
    vx::TransferTimer timer(vx::PasteParts(term), vx::TransferTimerParts(term));
    host.timer = &timer;

    size_t fed = 0;
    uint8_t sink;
    // Every time-out of the protocol is a few seconds; after the input ends
    // the transfer must finish well within this many simulated steps.
    for (int step = 0; step < 200000; ++step) {
        if (fed < size) {
            const size_t n = std::min(perTick, size - fed);
            term.rings.RxPutSpan({data + fed, n});
            fed += n;
        }
        timer.TransferTick();
        while (term.rings.TxGet(sink)) {
        }
        clock.Advance(vx::TransferTimer::kStepIntervalMs);
        term.link.CycleStamp = clock.Now();
        if (fed >= size && !timer.Due()) return 0;
    }
    std::fprintf(stderr, "transfer did not end\n");
    std::abort();
}
