#pragma once
// When the device last sent an escape sequence the interpreter carried out.
// A program that draws with sequences is slow to take pasted text, so the
// paste goes byte by byte for a while after one (and starts that way).
#include "common/clock.h"

namespace vx {

class SequenceStamp {
public:
    void Mark(Millis now) { at_ = now; }
    Millis At() const { return at_; }

private:
    Millis at_ = 0;
};

}  // namespace vx
