// Any bytes as what control clients and the board send: the protocol never
// crashes or hangs, and everything it writes is whole lines of JSON
// objects. The input is cut at 0xFF bytes into pieces; the first byte of
// each says whose it is (even: client 1 or 2 writes it, odd: the board
// sends it) and how far the clock moves first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/host.h"
#include "control/control_server.h"
#include "control/json.h"
#include "serial/offline_port.h"
#include "session/session.h"

namespace {

void CheckOutput(const std::string& out) {
    if (!out.empty() && out.back() != '\n') std::abort();
    size_t at = 0;
    for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string error;
        const auto v = vx::ParseJson(std::string_view(out).substr(at, nl - at), error);
        if (!v || !v->IsObject() || (!v->Find("ok") && !v->Find("event"))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A receive writes the file it is given: not from here.
    if (input.find("receive") != std::string_view::npos) return 0;
    vx::ManualClock clock;
    vx::Host host;
    vx::OfflinePort port;
    vx::Session session(clock, host, port);
    session.Replay().ActAsOnline(115200);
    vx::ControlServer server(session, clock);
    const int clients[2] = {server.Open(), server.Open()};
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\xff', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view piece = input.substr(at, end - at);
        at = end + 1;
        if (piece.empty()) continue;
        const auto who = static_cast<uint8_t>(piece[0]);
        clock.Advance((who >> 2) * 50);
        const std::string_view bytes = piece.substr(1);
        if (who & 1) {
            session.Bytes().Receive({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
            session.Bytes().DrainAll();
        } else {
            server.Feed(clients[(who >> 1) & 1], bytes);
        }
        session.Ticks().Transfer();
        server.Step();
        session.Bytes().TakeSent();
        for (int id : clients) CheckOutput(server.TakeOutput(id));
    }
    return 0;
}
