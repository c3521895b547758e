#pragma once
// DECSC's slot: where ESC 7 left the cursor and the attributes, for ESC 8
// to bring back once (col and row -1: nothing saved).
#include <cstdint>

namespace vx {

struct SavedCursorSlot {
    int32_t col = -1;
    int32_t row = -1;
    int32_t fg = -1;
    int32_t bg = -1;
    uint8_t style = 0;
    bool dim = false;
    bool reverse = false;
    bool operator==(const SavedCursorSlot&) const = default;
};

}  // namespace vx
