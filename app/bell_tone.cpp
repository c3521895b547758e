/*
 * Computes a faded sine sample by sample and packs it into a complete WAVE file in memory.
 * BellToneWave takes the length from BellToneFrames, writes a 44-byte header through PutTag and
 * PutLe, then scales each BellToneSample by EarGain.
 */
#include "bell_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx {

namespace {

// Writes the low bytes first, whatever the byte order of the machine, as RIFF requires.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Percent on the ear's scale to a linear gain, (100^v - 1) / 99: 0 is
// silent, 100 full, 50 about a tenth.
double EarGain(int volume) {
    // At volume 50 this gives (10 - 1) / 99, or 0.091.
    const double v = std::clamp(volume, 0, 100) / 100.0;
    if (v <= 0.0) return 0.0;
    return (std::exp(v * std::log(100.0)) - 1.0) / 99.0;
}

}  // namespace

int BellToneFrames(const BellToneShape& shape, int rate) { return std::max(0, rate * shape.ms / 1000); }

double BellToneSample(const BellToneShape& shape, int rate, int i) {
    const int frames = BellToneFrames(shape, rate);
    if (rate <= 0 || i < 0 || i >= frames) return 0.0;
    // At 44100 frames a second, 5 ms is 220 frames: frame 110 has half the height, and frames 0
    // and 4409 of a 100 ms tone are zero.
    const int fade = rate * shape.fadeMs / 1000;
    const double edge = fade > 0 ? std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade}) : 1.0;
    return 0.8 * edge * std::sin(2.0 * std::numbers::pi * shape.hz * i / rate);
}

std::vector<uint8_t> BellToneWave(const BellToneShape& shape, int rate, int volume) {
    const int frames = BellToneFrames(shape, rate);
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    const double gain = EarGain(volume);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte tag and size: 8820 data bytes give 8856 here and
    // 8864 in the file.
    PutLe(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe(out, 16, 4);                               // chunk size
    PutLe(out, 1, 2);                                // PCM
    PutLe(out, 1, 2);                                // mono
    PutLe(out, static_cast<uint32_t>(rate), 4);      // frames a second
    PutLe(out, static_cast<uint32_t>(rate) * 2, 4);  // bytes a second
    PutLe(out, 2, 2);                                // bytes a frame
    PutLe(out, 16, 2);                               // bits a sample
    PutTag(out, "data");
    PutLe(out, dataBytes, 4);
    for (int i = 0; i < frames; ++i) {
        // The peak is 0.8 × 32767, about 26214, so the sample fits 16 bits.
        const auto s = static_cast<int16_t>(std::lround(gain * BellToneSample(shape, rate, i) * 32767.0));
        PutLe(out, static_cast<uint16_t>(s), 2);
    }
    return out;
}

}  // namespace vx
