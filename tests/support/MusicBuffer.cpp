/*
 * Sums four sine partials for each interleaved sample, then scales and rounds the sum to 16 bits.
 */
#include "MusicBuffer.h"

#include <cmath>
#include <numbers>
#include <utility>

MusicBuffer MakeMusic(double gain) {
    constexpr double kRate = 48000;
    constexpr std::array<std::pair<double, double>, 4> partials{
        {{110, 9000}, {440, 6000}, {1320, 3000}, {3520, 1000}}};
    MusicBuffer music{};
    for (int i = 0; i < kMusicFrames; ++i)
        for (int channel = 0; channel < 2; ++channel) {
            double value = 0;
            // The right channel crosses zero at frame 4. Amplitudes total 19000, so gains to about
            // 1.72 fit.
            for (const auto& [frequency, amplitude] : partials)
                value -= amplitude *
                         std::sin(2 * std::numbers::pi * frequency * (i - 1 - 3 * channel) / kRate);
            music[2 * i + channel] = static_cast<std::int16_t>(std::lround(gain * value));
        }
    return music;
}
