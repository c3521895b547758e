/*
 * Builds a short bell tone as a wave image in memory and decodes it again, so the header,
 * loudness, fades and pitch are checked on the bytes themselves. Le reads header fields and
 * samples, Samples turns the data part into signed values, and Peak reduces those to one loudness
 * figure that the volume and fade tests compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "bell_tone.h"

namespace vx {
namespace {

// Works from the last byte down, so the first byte ends up lowest: 44 AC 00 00 gives 0xAC44, which
// is 44100. at() throws on a short wave instead of reading past its end.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

// Skips the 44 header bytes. The cast restores the sign, so 0xFFFF becomes -1.
std::vector<int16_t> Samples(const std::vector<uint8_t>& wave) {
    std::vector<int16_t> out;
    for (size_t at = 44; at + 1 < wave.size(); at += 2) out.push_back(static_cast<int16_t>(Le(wave, at, 2)));
    return out;
}

int Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    // Widened to int before abs, so -32768 gives 32768.
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak;
}

const BellToneShape kBell{880, 100, 5};

TEST(BellTone, WaveHeaderDescribesTheSamples) {
    const auto wave = BellToneWave(kBell, 44100, 100);
    const uint32_t frames = 4410;
    ASSERT_EQ(wave.size(), 44 + 2 * frames);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    EXPECT_EQ(Le(wave, 4, 4), wave.size() - 8);
    EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(wave, 16, 4), 16u);     // fmt chunk size
    EXPECT_EQ(Le(wave, 20, 2), 1u);      // PCM
    EXPECT_EQ(Le(wave, 22, 2), 1u);      // mono
    EXPECT_EQ(Le(wave, 24, 4), 44100u);  // frames a second
    EXPECT_EQ(Le(wave, 28, 4), 88200u);  // bytes a second
    EXPECT_EQ(Le(wave, 32, 2), 2u);      // bytes a frame
    EXPECT_EQ(Le(wave, 34, 2), 16u);     // bits
    EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
    EXPECT_EQ(Le(wave, 40, 4), 2 * frames);
}

TEST(BellTone, LouderWithVolumeSilentAtZeroClampedAtTheEnds) {
    // Both bounds are inclusive. At full volume 0.8 * 32767 is about 26214, inside the top range.
    struct Case {
        int volume;
        int minPeak, maxPeak;
    };
    // 0.8 of full scale at 100; the ear's scale puts 50 at about a tenth.
    const Case cases[] = {
        {-5, 0, 0}, {0, 0, 0}, {1, 1, 400}, {50, 2000, 3500}, {100, 26000, 26300}, {150, 26000, 26300},
    };
    int last = -1;
    for (const Case& c : cases) {
        const int peak = Peak(Samples(BellToneWave(kBell, 44100, c.volume)));
        EXPECT_GE(peak, c.minPeak) << "volume " << c.volume;
        EXPECT_LE(peak, c.maxPeak) << "volume " << c.volume;
        EXPECT_GE(peak, last) << "volume " << c.volume;
        last = peak;
    }
}

TEST(BellTone, FadesInAndOutAndHasThePitch) {
    const auto s = Samples(BellToneWave(kBell, 44100, 100));
    ASSERT_EQ(s.size(), 4410u);
    // The edges rise from and fall to silence: no click.
    EXPECT_EQ(s.front(), 0);
    EXPECT_LE(std::abs(int(s.back())), 1);
    // One period is about 50 frames, so 20 frames from a zero start already pass the first crest;
    // without a fade they would reach the full peak.
    EXPECT_LT(Peak({s.begin(), s.begin() + 20}), Peak(s) / 8);
    EXPECT_LT(Peak({s.end() - 20, s.end()}), Peak(s) / 8);
    // 880 Hz for 0.1 s: 88 periods, two sign changes each.
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 176, 2);
}

TEST(BellTone, SampleOutsideTheToneIsSilence) {
    for (int i : {-1, 4410, 100000}) EXPECT_EQ(BellToneSample(kBell, 44100, i), 0.0) << i;
    EXPECT_EQ(BellToneFrames(kBell, 0), 0);
    EXPECT_EQ(BellToneWave(kBell, 0, 100).size(), 44u);
}

}  // namespace
}  // namespace vx
