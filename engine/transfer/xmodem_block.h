#pragma once
// The XMODEM block: SOH, number, 255 - number, 128 data bytes, checksum.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/control_bytes.h"

namespace vx::xmodem {

inline constexpr size_t kDataSize = 128;
inline constexpr size_t kBlockSize = 132;

using Block = std::array<uint8_t, kBlockSize>;

// The sum of the data bytes modulo 256.
uint8_t Checksum(std::span<const uint8_t> data);

// data holds up to 128 bytes; a shorter tail is padded with NUL.
Block BuildBlock(uint8_t number, std::span<const uint8_t> data);

enum class BlockCheck { Good, BadHeader, BadNumber, BadChecksum };

// Checks a complete block's SOH, number against its complement and checksum.
BlockCheck CheckBlock(const Block& block);

inline uint8_t BlockNumber(const Block& block) { return block[1]; }
inline std::span<const uint8_t> BlockData(const Block& block) {
    return std::span<const uint8_t>(block).subspan(3, kDataSize);
}

}  // namespace vx::xmodem
