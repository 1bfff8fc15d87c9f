/*
 * Each arrival is measured against the one before and counted in a bin; the summary walks the bins
 * for its percentiles, so its cost doesn't grow with the number of buffers.
 */
#include "platform/wavein/BufferSpacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

void BufferSpacing::Arrived(Clock::time_point at) {
    if (fLast) {
        const Clock::duration gap = at - *fLast;
        // Whole bins, rounded down: a gap of 42.73 ms goes to bin 427.
        const auto bin = static_cast<std::size_t>(std::max<Clock::rep>(0, gap / kBinWidth));
        ++fBins[std::min(bin, kBins - 1)];
        ++fCount;
        fLongest = std::max(fLongest, gap);
    }
    fLast = at;
}

std::string BufferSpacing::Summary() const {
    const double longest = std::chrono::duration<double, std::milli>(fLongest).count();
    // A bin's middle may lie past the longest gap in it.
    char line[128];
    std::snprintf(line, sizeof line, "buffer spacing: median %.2f ms, p95 %.2f ms, max %.2f ms",
                  std::min(PercentileMs(0.5), longest), std::min(PercentileMs(0.95), longest),
                  longest);
    return line;
}

// Nearest rank: the bin holding the ceil(fraction * count)-th smallest gap.
double BufferSpacing::PercentileMs(double fraction) const {
    // With 10 gaps, p95 asks for rank ceil(9.5) = 10, the longest.
    const auto rank =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(fraction * fCount)));
    std::uint64_t seen = 0;
    std::size_t bin = 0;
    // The last bin is never tested: a rank not reached before it must lie there.
    for (; bin < kBins - 1; ++bin) {
        seen += fBins[bin];
        if (seen >= rank)
            break;
    }
    const std::chrono::duration<double, std::milli> width = kBinWidth;
    return (bin + 0.5) * width.count();
}

} // namespace platform
