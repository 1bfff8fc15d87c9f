// The summary of buffer spacing: percentiles to the 0.1 ms bin (its middle), the exact maximum,
// also for a gap longer than the histogram.
#include "platform/wavein/BufferSpacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using platform::BufferSpacing;
using namespace std::chrono_literals;

namespace {

struct Case {
    std::vector<std::chrono::microseconds> gaps;
    std::string summary;
};

TEST(BufferSpacingTest, SummarisesTheGapsBetweenArrivals) {
    // 19 even gaps and one pair's long one: the 95th percentile is still an even gap.
    std::vector<std::chrono::microseconds> withPair(19, 42667us);
    withPair.push_back(85333us);
    const Case cases[] = {
        {{42667us}, "buffer spacing: median 42.65 ms, p95 42.65 ms, max 42.67 ms"},
        {{52110us}, "buffer spacing: median 52.11 ms, p95 52.11 ms, max 52.11 ms"}, // not 52.15
        {withPair, "buffer spacing: median 42.65 ms, p95 42.65 ms, max 85.33 ms"},
        {{10ms, 20ms, 30ms, 40ms, 50ms, 60ms, 70ms, 80ms, 90ms, 100ms},
         "buffer spacing: median 50.05 ms, p95 100.00 ms, max 100.00 ms"},
        {{40ms, 2500ms}, "buffer spacing: median 40.05 ms, p95 999.95 ms, max 2500.00 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        BufferSpacing spacing;
        auto at = BufferSpacing::Clock::time_point{} + 1s;
        spacing.Arrived(at);
        EXPECT_TRUE(spacing.Empty());
        for (const auto gap : c.gaps)
            spacing.Arrived(at += gap);
        EXPECT_FALSE(spacing.Empty());
        EXPECT_EQ(spacing.Summary(), c.summary);
    }
}

} // namespace
