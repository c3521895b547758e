/*
 * Builds and verifies XMODEM blocks, with both directions sharing the same check functions. A
 * block is SOH, its number, the number's complement, the data, then a one-byte sum or a CRC with
 * its high byte first.
 */
#include "transfer/xmodem_block.h"

#include <algorithm>

namespace vx::xmodem {

uint8_t Checksum(std::span<const uint8_t> data) {
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    return static_cast<uint8_t>(sum & 0xFF);
}

uint16_t Crc16(std::span<const uint8_t> data) {
    unsigned crc = 0;
    for (uint8_t b : data) {
        crc ^= unsigned{b} << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // Drops the bits shifted above bit 15, which the wider unsigned keeps.
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

Block BuildBlock(uint8_t number, std::span<const uint8_t> data, BlockCheckKind kind) {
    // Zeroed first, so data shorter than kDataSize is followed by NULs that the check covers too.
    Block block{};
    block[0] = kSoh;
    block[1] = number;
    block[2] = static_cast<uint8_t>(255 - number);
    const size_t n = std::min(data.size(), kDataSize);
    std::copy_n(data.begin(), n, block.begin() + 3);
    if (kind == BlockCheckKind::Crc) {
        const uint16_t crc = Crc16(BlockData(block));
        block[kBlockSize - 1] = static_cast<uint8_t>(crc >> 8);
        block[kBlockSize] = static_cast<uint8_t>(crc & 0xFF);
    } else {
        block[kBlockSize - 1] = Checksum(BlockData(block));
    }
    return block;
}

BlockCheck CheckBlock(const Block& block, BlockCheckKind kind) {
    if (block[0] != kSoh) return BlockCheck::BadHeader;
    // Block 5 carries 250. Two bytes add up to 510 at most, so the cast cannot turn another sum
    // into 255.
    if (static_cast<uint8_t>(block[1] + block[2]) != 255) return BlockCheck::BadNumber;
    const bool good = kind == BlockCheckKind::Crc
                          ? Crc16(BlockData(block)) == (unsigned{block[kBlockSize - 1]} << 8 | block[kBlockSize])
                          : Checksum(BlockData(block)) == block[kBlockSize - 1];
    return good ? BlockCheck::Good : BlockCheck::BadChecksum;
}

}  // namespace vx::xmodem
