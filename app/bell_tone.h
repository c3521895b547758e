#pragma once
// The bell's sound, apart from how it is played: one sine of the bell's
// pitch with a short fade in and out so it does not click, and the same
// tone as a RIFF/WAVE file for players that take a whole file (Windows).
#include <cstdint>
#include <vector>

namespace vx {

struct BellToneShape {
    int hz = 880;
    int ms = 100;
    int fadeMs = 5;
};

// Sample i (0 <= i < frames) of the tone at rate, in -1..1 before volume.
double BellToneSample(const BellToneShape& shape, int rate, int i);

// Frames in the whole tone at rate.
int BellToneFrames(const BellToneShape& shape, int rate);

// 16-bit mono PCM WAVE at rate, scaled by volume (0..100, clamped, on an
// exponential scale, as loudness is heard).
std::vector<uint8_t> BellToneWave(const BellToneShape& shape, int rate, int volume);

}  // namespace vx
