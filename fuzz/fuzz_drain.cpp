// Any byte stream from the device through the whole receive path. Two
// terminals take the same bytes: one byte by byte, one through the drain in
// ring slices (which takes text runs and whole sequences at once). Neither
// may crash or hang, and both must end in the same state.
// The first byte picks the link state, paste state, bright mode, LF mode and
// the receive log (off, or on with stamped lines); the second the slicing,
// and with the log on its lowest bit makes the log raw, fed from a tap as
// the I/O thread feeds it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "common/clock.h"
#include "common/host.h"
#include "serial/byte_tap.h"
#include "terminal/terminal.h"
#include "terminal/terminal_snapshot.h"

namespace {

class QuietHost final : public vx::Host {};

void Setup(vx::Terminal& t, uint8_t mode) {
    t.link.LinkState = (mode & 1) ? vx::kOnline : vx::kOffline;
    if (mode & 2) t.paste.PastePos = 1;
    t.text.BrightMode = (mode >> 2) & 3;
    t.text.DrawSuspended = (mode & 16) != 0;
    if (mode & 32) t.pump.SetAnnouncementWindow(250);
    t.text.LfReturnsCarriage = (mode & 64) != 0;
}

std::string Sent(vx::Terminal& t) {
    std::string s;
    uint8_t b;
    while (t.rings.TxGet(b)) s.push_back(static_cast<char>(b));
    return s;
}

std::string LogPath(const char* side) {
    return "/tmp/vx_fuzz_drain_" + std::string(side) + "_" + std::to_string(::getpid()) + ".log";
}

void StartLog(vx::Terminal& t, const std::string& path, bool raw) {
    t.log.Open(path, false);
    t.log.SetActive(true);
    t.log.SetTimestamps(true, &t.clock);
    t.log.SetRaw(raw);
}

std::string TakeLog(vx::Terminal& t, const std::string& path) {
    t.log.StopAndClose();
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    return content;
}

void Require(bool same, const char* what) {
    if (!same) {
        std::fprintf(stderr, "drain and byte-by-byte routing differ: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    // Up to about 6 KB per drain, so slices of 1024 bytes and sequences cut
    // at a slice's end are reached.
    const size_t slice = 1 + data[1] * 24u;
    const bool logging = (mode & 128) != 0;
    const bool raw = logging && (data[1] & 1) != 0;
    data += 2;
    size -= 2;

    vx::ManualClock c1, c2;
    QuietHost h1, h2;
    vx::Terminal a(c1, h1), b(c2, h2);
    Setup(a, mode);
    Setup(b, mode);
    const std::string pathA = LogPath("a"), pathB = LogPath("b");
    if (logging) {
        StartLog(a, pathA, raw);
        StartLog(b, pathB, raw);
    }
    vx::ByteTap tap;
    tap.SetOn(true);

    std::string sentA, sentB;
    size_t fed = 0;
    while (fed < size) {
        const size_t n = std::min(slice, size - fed);
        for (size_t i = 0; i < n; ++i) {
            a.log.WriteRaw({data + fed + i, 1});
            a.pump.Receive(data[fed + i]);
            if (a.pump.Transfers.Pending()) break;
        }
        tap.Record(vx::TapDirection::Received, c2.Now(), {data + fed, n});
        tap.Take([&](vx::TapDirection, vx::Millis, std::span<const uint8_t> bytes) { b.log.WriteRaw(bytes); });
        b.rings.RxPutSpan({data + fed, n});
        b.pump.Drain(c2.Now(), -1);
        fed += n;
        sentA += Sent(a);
        sentB += Sent(b);
        // An announcement hands the rest to the transfer; stop comparing there.
        if (a.pump.Transfers.Pending() || b.pump.Transfers.Pending()) {
            if (logging) {
                TakeLog(a, pathA);
                TakeLog(b, pathB);
            }
            return 0;
        }
    }

    const vx::TerminalSnapshot snapA = vx::TakeSnapshot(a), snapB = vx::TakeSnapshot(b);
    if (!(snapA == snapB)) {
        for (const std::string& line : vx::SnapshotDifferences(snapA, snapB))
            std::fprintf(stderr, "  %s\n", line.c_str());
        Require(false, "terminal state");
    }
    Require(sentA == sentB, "bytes sent");
    if (logging) {
        const std::string logA = TakeLog(a, pathA);
        Require(logA == TakeLog(b, pathB), "log file");
        if (raw) Require(logA == std::string(reinterpret_cast<const char*>(data), size), "raw log");
    }
    a.text.CheckInvariants();
    return 0;
}
