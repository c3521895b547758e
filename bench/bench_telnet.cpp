// What the telnet layer costs a received byte: the decoder over a stream as
// ser2net sends an XMODEM transfer (IAC doubled, a modem report now and
// then), beside the plain copy that a raw tcp:// port (or the pty path's
// read) does with the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "serial/telnet_codec.h"

namespace {

using namespace vx;
using namespace vx::telnet;

constexpr size_t kPayload = 65536;

std::vector<uint8_t> Payload() {
    std::vector<uint8_t> v(kPayload);
    uint32_t x = 7;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

std::vector<uint8_t> AsServerSends(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> wire;
    for (size_t i = 0; i < payload.size(); ++i) {
        wire.push_back(payload[i]);
        if (payload[i] == kIac) wire.push_back(kIac);
        if (i % 4096 == 4095) wire.insert(wire.end(), {kIac, kSb, kOptComPort, 107, 0x30, kIac, kSe});
    }
    return wire;
}

void BM_TelnetDecode(benchmark::State& state) {
    const std::vector<uint8_t> wire = AsServerSends(Payload());
    TelnetCodec codec(true);
    codec.Start();
    std::vector<uint8_t> data, reply;
    data.reserve(kPayload);
    for (auto _ : state) {
        data.clear();
        // In reads of 4 KB, as the port takes them from the socket.
        for (size_t pos = 0; pos < wire.size(); pos += 4096)
            codec.Decode({wire.data() + pos, std::min<size_t>(4096, wire.size() - pos)}, data, reply);
        reply.clear();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_TelnetDecode);

void BM_PlainCopy(benchmark::State& state) {
    const std::vector<uint8_t> wire = Payload();
    std::vector<uint8_t> data;
    data.reserve(kPayload);
    for (auto _ : state) {
        data.clear();
        for (size_t pos = 0; pos < wire.size(); pos += 4096)
            data.insert(data.end(), wire.begin() + static_cast<std::ptrdiff_t>(pos),
                        wire.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(pos + 4096, wire.size())));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
