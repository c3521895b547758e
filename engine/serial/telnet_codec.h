#pragma once
// The telnet layer of a network port, without sockets: what the server sends
// is split into the device's bytes and telnet commands (also when a command
// is split across reads), the commands are answered, and what is sent has
// its IAC bytes doubled. The RFC 2217 serial port control (COM-PORT-OPTION)
// rides on it: its commands are built here and the server's answers kept.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

namespace telnet {
inline constexpr uint8_t kSe = 240, kNop = 241, kBreak = 243, kSb = 250, kWill = 251, kWont = 252, kDo = 253,
                         kDont = 254, kIac = 255;
inline constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptComPort = 44;
// COM-PORT-OPTION commands, client to server; the server answers with 100 more.
inline constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                         kNotifyLineState = 6, kNotifyModemState = 7, kFlowSuspend = 8, kFlowResume = 9,
                         kSetLineStateMask = 10, kSetModemStateMask = 11, kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;
// SET-CONTROL values.
inline constexpr uint8_t kControlNoFlow = 1, kControlXonXoff = 2, kControlHardware = 3, kControlBreakOn = 5,
                         kControlBreakOff = 6, kControlDtrOn = 8, kControlDtrOff = 9, kControlRtsOn = 11,
                         kControlRtsOff = 12;
// NOTIFY-MODEMSTATE bits.
inline constexpr uint8_t kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemCarrier = 0x80;
}  // namespace telnet

class TelnetCodec {
public:
    // How the server stands on an option we asked for.
    enum class Answer { Pending, Yes, No };

    // comPort: ask for COM-PORT-OPTION too (rfc2217://).
    explicit TelnetCodec(bool comPort) : comPort_(comPort) {}

    // What the client says first: BINARY and SUPPRESS-GO-AHEAD both ways,
    // and COM-PORT-OPTION when asked for.
    std::vector<uint8_t> Start();

    // Splits received bytes: the device's bytes are appended to data, the
    // answers the commands need to reply. A command cut off at the end is
    // kept and finished by the next call. layer (when given) gets every
    // other byte, in order: the commands and the escapes around the data.
    void Decode(std::span<const uint8_t> in, std::vector<uint8_t>& data, std::vector<uint8_t>& reply,
                std::vector<uint8_t>* layer = nullptr);
    // The device's bytes as the server must get them: IAC doubled, and a
    // CR followed by NUL while the server has not taken binary.
    void Encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) const;

    // IAC SB COM-PORT-OPTION code value IAC SE, the value's IACs doubled.
    static std::vector<uint8_t> ComPortCommand(uint8_t code, std::span<const uint8_t> value);
    static std::vector<uint8_t> SetBaudRate(uint32_t baud);
    static std::vector<uint8_t> ComPortByte(uint8_t code, uint8_t value) { return ComPortCommand(code, {&value, 1}); }

    Answer ComPort() const { return comPortAnswer_; }
    // Whether the server sends binary (its CR NUL is then data) and takes it.
    bool ServerBinary() const { return himBinary_ == Answer::Yes; }
    bool ClientBinary() const { return usBinary_ == Answer::Yes; }

    // The server's last answer to each SET command (its code 1..12), and
    // how many answers came for it; the baud rate as a number.
    struct ComPortState {
        std::array<uint32_t, 13> answers{};
        std::array<uint32_t, 13> value{};
        uint8_t modemState = 0;
        uint8_t lineState = 0;
        bool modemKnown = false;
    };
    const ComPortState& State() const { return state_; }
    // Telnet commands seen, and negotiations answered (tests, the monitor).
    uint64_t CommandsSeen() const { return commands_; }

    // A subnegotiation longer than this is read to its end and dropped.
    static constexpr size_t kMaxSubnegotiation = 64;

private:
    enum class Phase { Data, Iac, Option, Sub, SubData, SubIac, Cr };
    void Command(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply);
    void Subnegotiation();
    bool Wanted(uint8_t option) const;
    Answer* UsState(uint8_t option);
    Answer* HimState(uint8_t option);

    bool comPort_;
    Phase phase_ = Phase::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    bool subOverflow_ = false;
    // "us": options the client does (WILL); "him": the server does (DO).
    Answer usBinary_ = Answer::No, himBinary_ = Answer::No, usSga_ = Answer::No, himSga_ = Answer::No;
    Answer comPortAnswer_ = Answer::No;
    ComPortState state_;
    uint64_t commands_ = 0;
};

}  // namespace vx
