/*
 * Runs the telnet protocol as a byte-driven state machine whose phase, verb and partial
 * subnegotiation live in members, so input may be cut at any byte. Decode passes a completed verb
 * and option to Command and a completed subnegotiation to Subnegotiation; both update the Answer
 * fields. Those answers feed back through ServerBinary and ClientBinary, which decide how Decode
 * and Encode treat CR. Start marks its offers Pending, and Command relies on that to tell an
 * answer from a new request. Nothing is sent here: requests and replies are only bytes handed to
 * the caller.
 */
#include "serial/telnet_codec.h"

namespace vx {

using namespace telnet;

namespace {

void Put3(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    out.push_back(kIac);
    out.push_back(verb);
    out.push_back(option);
}

}  // namespace

std::vector<uint8_t> TelnetCodec::Start() {
    std::vector<uint8_t> out;
    Put3(out, kWill, kOptBinary);
    Put3(out, kDo, kOptBinary);
    Put3(out, kWill, kOptSga);
    Put3(out, kDo, kOptSga);
    // Pending makes Command take the server's next DO or WILL as the answer to these offers and
    // stay silent.
    usBinary_ = himBinary_ = usSga_ = himSga_ = Answer::Pending;
    if (comPort_) {
        Put3(out, kWill, kOptComPort);
        comPortAnswer_ = Answer::Pending;
    }
    return out;
}

bool TelnetCodec::Wanted(uint8_t option) const {
    return option == kOptBinary || option == kOptSga || (comPort_ && option == kOptComPort);
}

// The pointer leads into the codec's own fields, so Command updates the answer in place. Null
// means the option is refused, as COM-PORT-OPTION is when comPort_ is false.
TelnetCodec::Answer* TelnetCodec::UsState(uint8_t option) {
    if (option == kOptBinary) return &usBinary_;
    if (option == kOptSga) return &usSga_;
    if (comPort_ && option == kOptComPort) return &comPortAnswer_;
    return nullptr;
}

// COM-PORT-OPTION has no entry on this side, so a server's WILL for it is answered with DONT.
TelnetCodec::Answer* TelnetCodec::HimState(uint8_t option) {
    if (option == kOptBinary) return &himBinary_;
    if (option == kOptSga) return &himSga_;
    return nullptr;
}

// Agreement is never answered twice, so two parties that both insist do
// not loop; a refusal of what was never on is not answered at all.
void TelnetCodec::Command(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply) {
    ++commands_;
    const bool asks = verb == kDo || verb == kWill;
    // DO and DONT speak of what the client does, WILL and WONT of what the server does.
    Answer* state = (verb == kDo || verb == kDont) ? UsState(option) : HimState(option);
    const uint8_t yes = (verb == kDo || verb == kDont) ? kWill : kDo;
    const uint8_t no = (verb == kDo || verb == kDont) ? kWont : kDont;
    if (!state) {
        // WILL ECHO (251, 1) gets DONT ECHO (254, 1); a WONT or DONT for an unknown option gets no
        // reply.
        if (asks) Put3(reply, no, option);
        return;
    }
    if (asks) {
        // Only a request out of the blue finds No here; after Start the state is Pending and the
        // offer already sent stands as our half.
        if (*state == Answer::No && Wanted(option)) Put3(reply, yes, option);
        *state = Answer::Yes;
    } else {
        // Turning off an agreed option is acknowledged once; a refusal while Pending just settles
        // it as No.
        if (*state == Answer::Yes) Put3(reply, no, option);
        *state = Answer::No;
    }
}

void TelnetCodec::Subnegotiation() {
    ++commands_;
    if (subOverflow_ || sub_.size() < 2 || sub_[0] != kOptComPort) return;
    // Servers answer with the client's code plus 100; some repeat the
    // client's own code, which is read the same way.
    uint8_t code = sub_[1];
    // 107 becomes 7; 100 itself is not reduced and falls to the range check below.
    if (code > kServerOffset) code = static_cast<uint8_t>(code - kServerOffset);
    // Keeps code within 1..12, which makes it a valid index into the 13-entry arrays of state_.
    if (code == 0 || code > kPurgeData) return;
    const std::span<const uint8_t> value(sub_.data() + 2, sub_.size() - 2);
    if (code == kSetBaudRate) {
        // A short rate leaves before the answer count and comPortAnswer_ are touched.
        if (value.size() < 4) return;
        // High byte first: 0, 1, 194, 0 gives 65536 + 49664 = 115200.
        state_.value[code] =
            (uint32_t{value[0]} << 24) | (uint32_t{value[1]} << 16) | (uint32_t{value[2]} << 8) | uint32_t{value[3]};
    } else if (!value.empty()) {
        state_.value[code] = value[0];
    }
    if (code == kNotifyModemState && !value.empty()) {
        state_.modemState = value[0];
        state_.modemKnown = true;
    }
    if (code == kNotifyLineState && !value.empty()) state_.lineState = value[0];
    // An answer with no value still counts here, while the earlier value stays.
    ++state_.answers[code];
    // A server that answers a COM-PORT command has the option on, even if
    // its DO came late or never.
    if (comPort_) comPortAnswer_ = Answer::Yes;
}

void TelnetCodec::Decode(std::span<const uint8_t> in, std::vector<uint8_t>& data, std::vector<uint8_t>& reply,
                         std::vector<uint8_t>* layer) {
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    while (p < end) {
        // Plain data up to the next byte the state machine must see is
        // taken in one piece.
        if (phase_ == Phase::Data) {
            // Looked up again on each pass, since a command earlier in the same buffer can switch
            // binary mode.
            const bool crMatters = !ServerBinary();
            const uint8_t* q = p;
            while (q < end && *q != kIac && !(crMatters && *q == '\r')) ++q;
            data.insert(data.end(), p, q);
            p = q;
            if (p == end) break;
        }
        const uint8_t b = *p++;
        // A byte that adds nothing to the data is the telnet layer's.
        const size_t dataBefore = data.size();
        // Set when the nested Decode has already accounted for b, so layer does not get it twice.
        bool told = false;
        switch (phase_) {
            case Phase::Data:
                if (b == kIac) phase_ = Phase::Iac;
                else {
                    data.push_back(b);
                    // The CR is delivered at once and only the byte after it is examined, so a CR
                    // ending a read is not held back.
                    if (b == '\r' && !ServerBinary()) phase_ = Phase::Cr;
                }
                break;
            case Phase::Cr:
                // CR NUL is a bare CR outside binary mode; CR LF stays.
                phase_ = Phase::Data;
                if (b == 0) break;
                if (b == kIac) phase_ = Phase::Iac;
                else {
                    data.push_back(b);
                    if (b == '\r') phase_ = Phase::Cr;
                }
                break;
            case Phase::Iac:
                if (b == kIac) {
                    data.push_back(kIac);
                    phase_ = Phase::Data;
                } else if (b >= kWill && b <= kDont) {
                    // Kept in a member because the option byte may arrive in a later call.
                    verb_ = b;
                    phase_ = Phase::Option;
                } else if (b == kSb) {
                    phase_ = Phase::Sub;
                } else {
                    ++commands_;  // NOP, GA, DM, AYT …: nothing for the device
                    phase_ = Phase::Data;
                }
                break;
            case Phase::Option:
                Command(verb_, b, reply);
                phase_ = Phase::Data;
                break;
            case Phase::Sub:
                sub_.clear();
                subOverflow_ = false;
                sub_.push_back(b);
                phase_ = Phase::SubData;
                break;
            case Phase::SubData:
                // Past the limit bytes are dropped but still scanned, so IAC SE is found and
                // decoding returns to data.
                if (b == kIac) phase_ = Phase::SubIac;
                else if (sub_.size() < kMaxSubnegotiation) sub_.push_back(b);
                else subOverflow_ = true;
                break;
            case Phase::SubIac:
                if (b == kSe) {
                    Subnegotiation();
                    phase_ = Phase::Data;
                } else if (b == kIac) {
                    if (sub_.size() < kMaxSubnegotiation) sub_.push_back(kIac);
                    else subOverflow_ = true;
                    phase_ = Phase::SubData;
                } else {
                    // A server that forgot IAC SE: end the subnegotiation
                    // here and read b as the command after IAC.
                    Subnegotiation();
                    phase_ = Phase::Iac;
                    const uint8_t again[1] = {b};
                    // This goes one level deep at most: the single byte is handled in phase Iac,
                    // which never calls Decode.
                    Decode(again, data, reply, layer);
                    told = true;
                }
                break;
        }
        if (layer && !told && data.size() == dataBefore) layer->push_back(b);
    }
}

void TelnetCodec::Encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) const {
    // Pending counts as not binary, so until the server agrees CR, 255 goes out as CR, 0, 255,
    // 255.
    const bool binary = ClientBinary();
    for (const uint8_t b : in) {
        out.push_back(b);
        if (b == kIac) out.push_back(kIac);
        else if (b == '\r' && !binary) out.push_back(0);
    }
}

std::vector<uint8_t> TelnetCodec::ComPortCommand(uint8_t code, std::span<const uint8_t> value) {
    std::vector<uint8_t> out{kIac, kSb, kOptComPort, code};
    for (const uint8_t b : value) {
        out.push_back(b);
        // A lone 255 in the value would be read as the start of the closing IAC SE.
        if (b == kIac) out.push_back(kIac);
    }
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

std::vector<uint8_t> TelnetCodec::SetBaudRate(uint32_t baud) {
    // High byte first, the order Subnegotiation reads back.
    const uint8_t v[4] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                          static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
    return ComPortCommand(kSetBaudRate, v);
}

}  // namespace vx
