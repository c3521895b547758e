#pragma once
// The control bytes the terminal, the paste and XMODEM give a meaning to.
#include <cstdint>

namespace vx {

inline constexpr uint8_t kSoh = 0x01;    // XMODEM: a block starts
inline constexpr uint8_t kCtrlC = 0x03;  // typed: cancels a transfer
inline constexpr uint8_t kEot = 0x04;    // XMODEM: the sender is done
inline constexpr uint8_t kEnq = 0x05;    // the device asks; the terminal answers ACK
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kDle = 0x10;  // starts a graphics command line
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kSub = 0x1A;  // end-of-file padding of a text file
inline constexpr uint8_t kEsc = 0x1B;

}  // namespace vx
