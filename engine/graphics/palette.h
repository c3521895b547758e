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
    void Set(int i, ColourNumber c) {
        numbers_[static_cast<size_t>(i & 15)] = c & 0xFFFFFF;
        rgb_[static_cast<size_t>(i & 15)] = ToRgb(c & 0xFFFFFF);
    }
    const Table& All() const { return numbers_; }
    void SetAll(const Table& t) {
        for (int i = 0; i < kSize; ++i) Set(i, t[static_cast<size_t>(i)]);
    }
    // "swap B/W": entries 0 and 15 become 0xFFFFFF minus their value.
    void InvertBlackWhite() {
        Set(0, 0xFFFFFF - Get(0));
        Set(15, 0xFFFFFF - Get(15));
    }

private:
    Table numbers_{};
    std::array<Rgb, kSize> rgb_{};
};

}  // namespace vx
