// A music-like capture buffer for benchmarks and tests of the per-buffer path: 2048 stereo frames
// of a chord with overtones, falling through zero at frame 1 so that both scopes trigger there and
// draw in full; the right channel lags a little. The gain scales the whole chord (1 peaks near
// -6 dB).
#pragma once

#include <array>
#include <cstdint>

constexpr int kMusicFrames = 2048;
using MusicBuffer = std::array<std::int16_t, 2 * kMusicFrames>;

MusicBuffer MakeMusic(double gain = 1);
