// The times between consecutive buffers reaching the capture window, kept for a summary when
// capture ends: a histogram of 0.1 ms bins up to a second (longer gaps count in the last bin) and
// the exact longest gap. Fixed size, so recording a buffer never allocates.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class BufferSpacing {
public:
    using Clock = std::chrono::steady_clock;

    // A buffer reached the window at that time.
    void Arrived(Clock::time_point at);
    // No two buffers have arrived yet.
    bool Empty() const { return fCount == 0; }
    // "buffer spacing: median M ms, p95 P ms, max X ms"; a percentile is its bin's middle.
    std::string Summary() const;

private:
    static constexpr std::chrono::microseconds kBinWidth{100};
    static constexpr std::size_t kBins = 10000;

    double PercentileMs(double fraction) const;

    std::array<std::uint32_t, kBins> fBins{};
    std::uint64_t fCount = 0;
    Clock::duration fLongest{};
    std::optional<Clock::time_point> fLast;
};

} // namespace platform
