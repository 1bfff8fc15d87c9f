// The pacing of a capture driver that waits until the next buffer is due, then takes every piece
// of input that came meanwhile and hands over each buffer that fills: simulated against input in
// pieces as sound servers send it, with the spacing of the buffers handed over as the result.
#include "platform/wavein/DeliveryPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

using platform::DeliveryPacer;
using namespace std::chrono_literals;
using Clock = DeliveryPacer::Clock;
using Micros = std::chrono::microseconds;

namespace {

constexpr int kBufferFrames = 2048;
constexpr Micros kPeriod{42667};

struct Piece {
    Micros arrives;
    int frames;
};

// `count` pieces of `frames` each, one every `every`, from `start` on.
std::vector<Piece> Pieces(int count, int frames, Micros every, Micros start = 0us) {
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back({start + i * every, frames});
    return pieces;
}

// The times at which buffers are handed over. The driver wakes when the next buffer is due or,
// when that has passed, when the next piece arrives; it then takes all that has arrived.
std::vector<Micros> Deliveries(const std::vector<Piece>& pieces) {
    DeliveryPacer pacer;
    const Clock::time_point origin{};
    std::vector<Micros> handed;
    int filled = 0;
    auto next = pieces.begin();
    while (next != pieces.end()) {
        const Micros due = std::chrono::duration_cast<Micros>(pacer.Due() - origin);
        bool waited = next->arrives > due;
        const Micros now = waited ? next->arrives : due;
        for (; next != pieces.end() && next->arrives <= now; ++next) {
            filled += next->frames;
            for (; filled >= kBufferFrames; filled -= kBufferFrames) {
                handed.push_back(now);
                pacer.Delivered(origin + now, kPeriod, waited);
                waited = false;
            }
        }
    }
    return handed;
}

std::vector<Micros> Gaps(const std::vector<Micros>& times, std::size_t from) {
    std::vector<Micros> gaps;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    return gaps;
}

TEST(DeliveryPacerTest, HandsBuffersOverOnePeriodApartWhateverThePieces) {
    struct Case {
        const char* input;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"10 ms pieces (a busy PulseAudio source)", Pieces(2000, 480, 10ms)},
        {"1024-frame pieces (a PipeWire quantum)", Pieces(1000, 1024, 21333us)},
        {"whole buffers", Pieces(500, 2048, kPeriod)},
        {"pieces of 1000 frames", Pieces(1000, 1000, 20833us)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::vector<Micros> handed = Deliveries(c.pieces);
        ASSERT_GT(handed.size(), 400u);
        // After the first second the clock has settled behind the input.
        for (const Micros gap : Gaps(handed, 24))
            EXPECT_NEAR(gap.count(), kPeriod.count(), 1);
        // It never lags the input by as much as another buffer.
        const Micros lastPiece = c.pieces.back().arrives;
        EXPECT_LE(handed.back() - lastPiece, kPeriod + 2ms);
    }
}

TEST(DeliveryPacerTest, FollowsInputThatRunsSlowOrFastAndResumesAfterAGap) {
    // 10 ms pieces whose clock runs 0.1 % slow, then 0.1 % fast, with a second's silence between.
    std::vector<Piece> pieces = Pieces(6000, 480, 10010us);
    const Micros resume = pieces.back().arrives + 1s;
    for (const Piece& piece : Pieces(6000, 480, 9990us, resume))
        pieces.push_back(piece);

    const std::vector<Micros> handed = Deliveries(pieces);
    ASSERT_EQ(handed.size(), 2u * 6000 * 480 / kBufferFrames);
    std::size_t longGaps = 0, shortGaps = 0;
    for (const Micros gap : Gaps(handed, 24)) {
        EXPECT_LE(gap, 1s + kPeriod + 10ms);
        longGaps += gap > kPeriod + 1ms;
        shortGaps += gap < kPeriod - 1ms;
    }
    // Slow input moves the clock a little later now and then; fast input is caught up with by
    // handing two buffers over together, about once per buffer gained; the silence is one wait.
    EXPECT_LT(longGaps, handed.size() / 20);
    EXPECT_LE(shortGaps, 3u);
}

} // namespace
