#pragma once
// Scripted devices for the XMODEM tests. They speak through the rings as the
// I/O thread would: they read what the terminal queued with TxGet and answer
// with RxPut. Blocks are built here on their own, not with the engine's code.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "serial/rings.h"

namespace vx::test {

inline constexpr char kSoh = 1, kEot = 4, kAck = 6, kNak = 21, kCan = 24;

inline std::string Bytes(std::initializer_list<char> bytes) { return std::string(bytes); }

// CRC-16/XMODEM the slow way: the message times x^16, divided by 0x11021
// bit by bit.
inline uint16_t DeviceCrc(const std::string& data) {
    uint32_t rem = 0;
    for (size_t i = 0; i < data.size() + 2; ++i) {
        const uint8_t byte = i < data.size() ? static_cast<uint8_t>(data[i]) : 0;
        for (int bit = 7; bit >= 0; --bit) {
            rem = (rem << 1) | ((byte >> bit) & 1u);
            if (rem & 0x10000u) rem ^= 0x11021u;
        }
    }
    return static_cast<uint16_t>(rem);
}

inline std::string DeviceBlock(uint8_t number, std::string data, bool crc = false) {
    data.resize(128, '\0');
    std::string block = std::string{kSoh, static_cast<char>(number), static_cast<char>(255 - number)} + data;
    if (crc) {
        const uint16_t c = DeviceCrc(data);
        return block + static_cast<char>(c >> 8) + static_cast<char>(c & 0xFF);
    }
    unsigned sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    return block + static_cast<char>(sum & 0xFF);
}

// The device receives a program: it answers the CAN with ACK, reads the
// command line, asks with NAK and collects blocks; a block with the number
// of the last one it took is a repeat, acknowledged and not kept again.
class ReceivingDevice {
public:
    explicit ReceivingDevice(ByteRings& rings) : rings_(rings) {}

    bool answerCan = true;
    // What it answers the CAN with when it does (a board that does not
    // know XMODEM answers with text).
    std::string canReply = std::string(1, kAck);
    bool answerCommand = true;
    // A plain receiver (lrzsz rx): no CAN handshake and no command line; it
    // asks when the test calls Ask(), takes a lone CAN as noise and counts
    // whatever starts no block as noise.
    bool plain = false;
    std::string noise;
    // How it asks for the blocks: NAK (checksum) or 'C' (CRC).
    char askWith = kNak;
    // The answer to a block (index from 0, attempt from 1); 0 = silence.
    std::function<char(size_t index, int attempt)> answer = [](size_t, int) { return kAck; };
    // The answer to the n-th EOT (from 1); 0 = silence.
    std::function<char(int n)> answerEot = [](int) { return kAck; };
    // Answers the line loses on the way to the terminal, counted from 0 over
    // all of them (0 = the ACK of the CAN, 1 = the NAK, 2 = block 1's answer...).
    std::function<bool(size_t nth)> loseAnswer = [](size_t) { return false; };

    std::string fromTerminal;         // every byte the terminal sent
    std::string commandLine;          // what came after the CAN, up to its CR
    std::vector<std::string> blocks;  // every block as it arrived, resends too
    std::string accepted;             // data of the blocks answered with ACK, repeats once
    char end = 0;                     // EOT or CAN after the blocks
    int eots = 0;
    std::string afterEnd;  // what the terminal sent after the EOT was taken

    void Poll() {
        uint8_t b;
        while (rings_.TxGet(b)) Take(static_cast<char>(b));
    }
    // A plain receiver asks for the first block (again).
    void Ask() {
        plain = true;
        if (state_ == State::WaitCan || state_ == State::Command) state_ = State::Blocks;
        rings_.RxPut(static_cast<uint8_t>(askWith));
    }

private:
    void Reply(char c) {
        if (!loseAnswer(replies_++)) rings_.RxPut(static_cast<uint8_t>(c));
    }
    void Take(char c) {
        fromTerminal.push_back(c);
        if (plain && state_ != State::Done) state_ = State::Blocks;
        switch (state_) {
            case State::WaitCan:
                if (c == kCan) {
                    if (answerCan)
                        for (char r : canReply) Reply(r);
                    state_ = State::Command;
                }
                break;
            case State::Command:
                commandLine.push_back(c);
                if (c == '\r') {
                    if (answerCommand) Reply(askWith);
                    state_ = State::Blocks;
                }
                break;
            case State::Blocks:
                if (current_.empty() && c == kEot) {
                    end = c;
                    const char a = answerEot(++eots);
                    if (a != 0) Reply(a);
                    if (a == kAck) state_ = State::Done;
                    break;
                }
                if (current_.empty() && c == kCan) {
                    if (plain && !lastWasCan_) {
                        lastWasCan_ = true;
                        break;
                    }
                    end = c;
                    state_ = State::Done;
                    break;
                }
                lastWasCan_ = false;
                if (plain && current_.empty() && c != kSoh) {
                    noise.push_back(c);
                    break;
                }
                current_.push_back(c);
                if (current_.size() == (askWith == 'C' ? 133u : 132u)) BlockArrived();
                break;
            case State::Done:
                if (end == kEot && c == kEot) {  // our ACK was lost
                    ++eots;
                    Reply(kAck);
                } else {
                    afterEnd.push_back(c);
                }
                break;
        }
    }
    void BlockArrived() {
        blocks.push_back(current_);
        if (index_ > 0 && current_[1] == lastNumber_) {
            Reply(kAck);
        } else {
            const char a = answer(index_, ++attempt_);
            if (a == kAck) {
                accepted += current_.substr(3, 128);
                lastNumber_ = current_[1];
                ++index_;
                attempt_ = 0;
            }
            if (a != 0) Reply(a);
        }
        current_.clear();
    }

    enum class State { WaitCan, Command, Blocks, Done };
    ByteRings& rings_;
    State state_ = State::WaitCan;
    std::string current_;
    size_t index_ = 0;
    int attempt_ = 0;
    char lastNumber_ = 0;
    size_t replies_ = 0;
    bool lastWasCan_ = false;
};

// The device sends a program: it waits for the NAK (or 'C' when it knows
// CRC), sends the frames one by one (again on NAK), then EOT.
class SendingDevice {
public:
    SendingDevice(ByteRings& rings, std::vector<std::string> frames) : rings_(rings), frames_(std::move(frames)) {}

    // What goes on the line for a frame (index from 0, attempt from 1);
    // the frame itself unless a test damages it.
    std::function<std::string(size_t index, int attempt, const std::string& frame)> onLine =
        [](size_t, int, const std::string& frame) { return frame; };

    // Bytes from the terminal the line loses, counted from 0 (0 = the first NAK).
    std::function<bool(size_t nth)> loseFromTerminal = [](size_t) { return false; };

    // Takes 'C' as the first request (a checksum-only sender ignores it).
    bool knowsCrc = false;
    // What the device sends right behind its EOT without waiting for the
    // ACK (a board's prompt).
    std::string afterEot;

    std::string fromTerminal;
    int framesSent = 0;
    int eotsSent = 0;
    bool gotCan = false;
    bool eotAcked = false;

    void Poll() {
        uint8_t b;
        while (rings_.TxGet(b)) Answer(static_cast<char>(b));
    }

private:
    void Answer(char c) {
        fromTerminal.push_back(c);
        if (loseFromTerminal(fromTerminal.size() - 1)) return;
        if (c == kCan) {
            gotCan = true;
            return;
        }
        if (gotCan || eotAcked) return;
        if (c == kAck && next_ > frames_.size()) {
            eotAcked = true;
            return;
        }
        if (c == 'C' && (!knowsCrc || next_ > 0)) return;
        if (c == 'C') c = kNak;
        if (c == kAck) attempt_ = 0;
        if (c == kNak && next_ > 0) --next_;  // the same frame again
        if (c != kAck && c != kNak) return;
        if (next_ < frames_.size()) {
            const std::string bytes = onLine(next_, ++attempt_, frames_[next_]);
            for (char x : bytes) rings_.RxPut(static_cast<uint8_t>(x));
            ++framesSent;
        } else {
            rings_.RxPut(kEot);
            ++eotsSent;
            for (char x : afterEot) rings_.RxPut(static_cast<uint8_t>(x));
        }
        ++next_;
    }

    ByteRings& rings_;
    std::vector<std::string> frames_;
    size_t next_ = 0;
    int attempt_ = 0;
};

}  // namespace vx::test
