#include "transfer/xmodem_block.h"

#include <algorithm>

namespace vx::xmodem {

uint8_t Checksum(std::span<const uint8_t> data) {
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    return static_cast<uint8_t>(sum & 0xFF);
}

Block BuildBlock(uint8_t number, std::span<const uint8_t> data) {
    Block block{};
    block[0] = kSoh;
    block[1] = number;
    block[2] = static_cast<uint8_t>(255 - number);
    const size_t n = std::min(data.size(), kDataSize);
    std::copy_n(data.begin(), n, block.begin() + 3);
    block[kBlockSize - 1] = Checksum(BlockData(block));
    return block;
}

BlockCheck CheckBlock(const Block& block) {
    if (block[0] != kSoh) return BlockCheck::BadHeader;
    if (static_cast<uint8_t>(block[1] + block[2]) != 255) return BlockCheck::BadNumber;
    if (Checksum(BlockData(block)) != block[kBlockSize - 1]) return BlockCheck::BadChecksum;
    return BlockCheck::Good;
}

}  // namespace vx::xmodem
