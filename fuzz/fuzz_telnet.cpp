// libFuzzer: any bytes from a telnet or RFC 2217 server. The decoder must
// give the same data, answers and state however the bytes are cut into
// reads, never more data or answers than bytes came, and the data it lets
// through must survive the sender's escaping unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "serial/telnet_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool comPort = data[0] & 1;
    const uint8_t cut = static_cast<uint8_t>(data[1] | 1);
    const std::span<const uint8_t> in(data + 2, size - 2);

    vx::TelnetCodec whole(comPort), pieces(comPort);
    whole.Start();
    pieces.Start();
    Bytes dataWhole, replyWhole, dataPieces, replyPieces;
    whole.Decode(in, dataWhole, replyWhole);
    for (size_t pos = 0; pos < in.size();) {
        const size_t n = std::min<size_t>(in.size() - pos, 1 + (pos * cut) % 7);
        pieces.Decode(in.subspan(pos, n), dataPieces, replyPieces);
        pos += n;
    }
    Check(dataWhole == dataPieces);
    Check(replyWhole == replyPieces);
    Check(whole.State().answers == pieces.State().answers && whole.State().value == pieces.State().value);
    Check(whole.ComPort() == pieces.ComPort() && whole.ServerBinary() == pieces.ServerBinary());
    Check(dataWhole.size() <= in.size());
    Check(replyWhole.size() <= in.size());

    // Escaped by a sender and read by a receiver in binary mode, the
    // payload comes through as it was.
    using namespace vx::telnet;
    vx::TelnetCodec sender(false), receiver(false);
    sender.Start();
    receiver.Start();
    Bytes scratch, answers;
    const Bytes agree{kIac, kDo, kOptBinary, kIac, kWill, kOptBinary};
    sender.Decode(agree, scratch, answers);
    receiver.Decode(agree, scratch, answers);
    Bytes wire, back;
    sender.Encode(in, wire);
    receiver.Decode(wire, back, answers);
    Check(back == Bytes(in.begin(), in.end()));
    return 0;
}
