/*
 * Supplies the shared default table that fills a new Palette and serves the editor's reset
 * buttons.
 */
#include "graphics/palette.h"

namespace vx {

const Palette::Table& Palette::Defaults() {
    static const Table table = {0,       128, 32768, 32896, 8388608,  8388736,  8421376,  12632256,
                                8421504, 255, 65280, 65535, 16711680, 16711935, 16776960, 16777215};
    return table;
}

}  // namespace vx
