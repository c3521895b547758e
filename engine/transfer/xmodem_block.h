#pragma once
// The XMODEM block: SOH, number, 255 - number, 128 data bytes, then either
// the 8-bit checksum or (XMODEM-CRC, asked for with 'C') the CRC-16 of the
// data, high byte first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/control_bytes.h"

namespace vx::xmodem {

// Asks a sender for CRC blocks, where NAK asks for checksum blocks.
inline constexpr uint8_t kCrcAsk = 'C';

inline constexpr size_t kDataSize = 128;
inline constexpr size_t kBlockSize = 132;     // with the checksum
inline constexpr size_t kCrcBlockSize = 133;  // with the CRC

enum class BlockCheckKind { Checksum, Crc };

inline constexpr size_t FrameSize(BlockCheckKind kind) {
    return kind == BlockCheckKind::Crc ? kCrcBlockSize : kBlockSize;
}

// Room for either kind; the frame is the first FrameSize(kind) bytes.
using Block = std::array<uint8_t, kCrcBlockSize>;

// The sum of the data bytes modulo 256.
uint8_t Checksum(std::span<const uint8_t> data);
// CRC-16/XMODEM: polynomial 0x1021, start 0, no reflection.
uint16_t Crc16(std::span<const uint8_t> data);

// data holds up to 128 bytes; a shorter tail is padded with NUL.
Block BuildBlock(uint8_t number, std::span<const uint8_t> data, BlockCheckKind kind = BlockCheckKind::Checksum);

enum class BlockCheck { Good, BadHeader, BadNumber, BadChecksum };

// Checks a complete block's SOH, number against its complement and its
// checksum or CRC.
BlockCheck CheckBlock(const Block& block, BlockCheckKind kind = BlockCheckKind::Checksum);

inline uint8_t BlockNumber(const Block& block) { return block[1]; }
inline std::span<const uint8_t> BlockData(const Block& block) {
    return std::span<const uint8_t>(block).subspan(3, kDataSize);
}
// The bytes that go on the line.
inline std::span<const uint8_t> Frame(const Block& block, BlockCheckKind kind) {
    return std::span<const uint8_t>(block).first(FrameSize(kind));
}

}  // namespace vx::xmodem
