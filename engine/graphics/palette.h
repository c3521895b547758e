#pragma once
// The 16-entry text palette: entries 0..7 are the dimmed, 8..15 the normal
// shades of the eight VT colours.
#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/colour.h"

namespace vx {

class Palette {
public:
    static constexpr int kSize = 16;
    using Table = std::array<ColourNumber, kSize>;

    static const Table& Defaults();

    Palette() { SetAll(Defaults()); }

    ColourNumber Get(int i) const { return numbers_[static_cast<size_t>(i & 15)]; }
    Rgb RgbAt(int i) const { return rgb_[static_cast<size_t>(i & 15)]; }
    // A value beyond 24 bits (the files take any 32-bit integer) is kept
    // whole, so it is saved as it was read; it draws as its low 24 bits.
    void Set(int i, ColourNumber c) {
        numbers_[static_cast<size_t>(i & 15)] = c;
        rgb_[static_cast<size_t>(i & 15)] = ToRgb(c);
    }
    const Table& All() const { return numbers_; }
    void SetAll(const Table& t) {
        for (int i = 0; i < kSize; ++i) Set(i, t[static_cast<size_t>(i)]);
    }
    // "swap B/W": entries 0 and 15 become 0xFFFFFF minus their value
    // (modulo 2^32, so swapping twice gives any value back).
    void InvertBlackWhite() {
        Set(0, 0xFFFFFF - Get(0));
        Set(15, 0xFFFFFF - Get(15));
    }

private:
    Table numbers_{};
    std::array<Rgb, kSize> rgb_{};
};

}  // namespace vx
