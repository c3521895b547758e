// Throughput of the serial link through the real I/O thread and port layer,
// with a pseudo-terminal as the device, next to what a line at 1152000 baud
// carries (10 bits a byte: 115200 bytes/s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/host.h"
#include "serial/link_state.h"
#include "serial/port_driver.h"
#include "serial/posix_port.h"
#include "serial/rings.h"
#include "serial/serial_thread.h"

namespace {

using namespace vx;

constexpr double kLineBytesPerSecond = 1152000.0 / 10.0;

struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
        char name[128] = {};
        if (ptsname_r(master, name, sizeof name) != 0) std::abort();
        slave = name;
    }
    ~Pty() { close(master); }
    int master = -1;
    std::string slave;
};

struct Link {
    explicit Link(Clock& guiClock) : rings(std::make_unique<ByteRings>(guiClock)) {
        if (!driver.OpenPort(pty.slave, 1152000, 8, 0, 1) || !io.Start()) std::abort();
    }
    ~Link() {
        driver.ClosePort();
        io.StopForTest();
    }
    Pty pty;
    SystemClock clock;
    Host host;
    PosixSerialPort port;
    std::unique_ptr<ByteRings> rings;
    LinkStatus link;
    ErrorSlot errors;
    PortDriver driver{clock, host, port, link};
    SerialIoThread io{clock, port, *rings, link, errors};
};

// Bytes per second of the link beside the line rate, and their ratio.
void Report(benchmark::State& state, size_t bytesPerIteration, std::chrono::steady_clock::duration spent) {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(bytesPerIteration);
    const double rate = bytes / std::chrono::duration<double>(spent).count();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["link_Bps"] = rate;
    state.counters["line_1152000_Bps"] = kLineBytesPerSecond;
    state.counters["times_line"] = rate / kLineBytesPerSecond;
}

// Device -> pty -> thread -> RxBuffer -> the GUI side's RxGet.
void BM_PtyToRxBuffer(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    SystemClock guiClock;
    Link l(guiClock);
    std::vector<uint8_t> data(bytes, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::thread writer([&] {
            size_t at = 0;
            while (at < bytes) {
                const ssize_t w = write(l.pty.master, data.data() + at, bytes - at);
                if (w <= 0) return;
                at += static_cast<size_t>(w);
            }
        });
        size_t got = 0;
        uint8_t b;
        while (got < bytes) {
            if (l.rings->RxGet(b)) ++got;
            else std::this_thread::yield();
        }
        writer.join();
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

// SendText -> TxBuffer -> thread -> pty -> device. With the program's own
// clock SendText sleeps 20 ms whenever a string does not fit, which is the
// pacing the program really has; the brisk clock shows the thread's reach.
template <typename GuiClock>
void BM_TxBufferToPty(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    GuiClock guiClock;
    Link l(guiClock);
    const std::vector<uint8_t> chunk(255, 'y');
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::atomic<size_t> read{0};
        std::thread reader([&] {
            std::vector<uint8_t> buf(65536);
            while (read < bytes) {
                pollfd p{l.pty.master, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                const ssize_t r = ::read(l.pty.master, buf.data(), buf.size());
                if (r > 0) read += static_cast<size_t>(r);
            }
        });
        size_t sent = 0;
        while (sent < bytes) {
            const size_t n = std::min<size_t>(chunk.size(), bytes - sent);
            if (l.rings->SendText(std::span<const uint8_t>(chunk.data(), n))) sent += n;
        }
        reader.join();
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

BENCHMARK(BM_PtyToRxBuffer)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_TxBufferToPty, YieldingClock)
    ->Name("BM_TxBufferToPty/brisk_send")
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_TxBufferToPty, SystemClock)
    ->Name("BM_TxBufferToPty/program_pacing")
    ->Arg(64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
