#include "ScriptedWaveDriver.h"
#include "VuFormInspector.h"
#include "VuUnit.h"
#include "platform/raster/Bitmap.h"
#include "platform/widgets/PaintBox.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Routine = void (TVuForm::*)();
using Picture = std::function<TColor(int x, int y)>;

constexpr int W = 169, H = 65;
constexpr TColor kRingColor = 0x00DA7F; // the Show's ring for a sample sum of 0

// The frames of one capture buffer, as 16-bit samples.
struct Frames {
    std::array<std::int16_t, 2 * 2048> samples{};
    std::int16_t& L(int i) { return samples[2 * i]; }
    std::int16_t& R(int i) { return samples[2 * i + 1]; }
    void Fill(int from, int to, std::int16_t left, std::int16_t right) {
        for (int i = from; i < to; ++i)
            L(i) = left, R(i) = right;
    }
};

// The grid under every picture but the Show: green every 8 pixels, the last row and column too.
TColor Grid(int x, int y) {
    return x % 8 == 0 || y % 8 == 0 ? clGreen : clBlack;
}

TColor SpectrumOfSilence(int x, int y) {
    return Grid(x, y);
}

TColor NormalScopeOfSilence(int x, int y) {
    if (y == 16 || y == 48)
        return clYellow;
    return y == 32 ? clRed : Grid(x, y);
}

TColor FiledScopeOfSilence(int x, int y) {
    return y == 32 ? clYellow : Grid(x, y);
}

TColor ShowOfSilence(int x, int y) {
    return y == 32 && x >= 32 && x <= 136 ? kRingColor : clBlack;
}

// The window on the scripted driver; the store and the bins are set through the buffer handler
// and the inspector, and the routines are called directly.
class PicturesTest : public ::testing::Test {
protected:
    PicturesTest() { form.TestTimer->stop(); }

    // Hands the frames to the buffer handler as little-endian bytes, with a Size it must ignore.
    void Store(const Frames& frames) {
        std::array<unsigned char, 8192> bytes{};
        for (std::size_t k = 0; k < frames.samples.size(); ++k) {
            const auto value = static_cast<std::uint16_t>(frames.samples[k]);
            bytes[2 * k] = value & 0xFF;
            bytes[2 * k + 1] = value >> 8;
        }
        std::int32_t size = 0;
        form.VuMeter1BufferFilled(bytes.data(), size, nullptr);
    }
    void Draw(Routine routine) { (form.*routine)(); }

    const TBitmap& Strip() const { return form.PaintBox->Surface(); }
    QString Hint() const { return form.PaintBox->toolTip(); }

    // Every pixel of the strip against the expected picture; names the first few that differ.
    ::testing::AssertionResult StripIs(const Picture& expected) const {
        if (Strip().Width() != W || Strip().Height() != H)
            return ::testing::AssertionFailure()
                   << "strip is " << Strip().Width() << " x " << Strip().Height();
        int wrong = 0;
        auto failure = ::testing::AssertionFailure();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Strip().Pixel(x, y) != expected(x, y) && ++wrong <= 5)
                    failure << "(" << x << "," << y << ") is " << std::hex << Strip().Pixel(x, y)
                            << " not " << expected(x, y) << std::dec << "; ";
        return wrong == 0 ? ::testing::AssertionSuccess() : failure << wrong << " pixels differ";
    }

    ScriptedWaveDriver driver;
    TVuForm form;
    VuFormInspector state{form};
};

// ---------------------------------------------------------------------------------------------
// Silence, which is also what the first picture after start-up shows.

struct SilenceCase {
    const char* hint;
    Routine routine;
    Picture picture;
};

class SilenceTest : public PicturesTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, DrawsItsPictureAndNamesItsMode) {
    form.PaintBox->setToolTip("before");
    Draw(GetParam().routine);
    EXPECT_TRUE(StripIs(GetParam().picture));
    EXPECT_EQ(Hint(), GetParam().hint);
    EXPECT_EQ(state.Bitmap(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SilenceTest,
    ::testing::Values(SilenceCase{"Spectrum", &TVuForm::DrawSpec, SpectrumOfSilence},
                      SilenceCase{"Normal Scope", &TVuForm::DrawScope1, NormalScopeOfSilence},
                      SilenceCase{"Filed Scope", &TVuForm::DrawScope2, FiledScopeOfSilence},
                      SilenceCase{"Show", &TVuForm::DrawShow, ShowOfSilence}),
    [](const auto& info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// The store

TEST_F(PicturesTest, StoresFramesZeroTo2046ScaledToFloatsAndNeverTheLast) {
    Frames frames;
    frames.Fill(0, 2048, 1000, -32768);
    Store(frames);
    for (int i : {0, 1, 2046}) {
        EXPECT_EQ(state.Left()[i], static_cast<float>(1000 * (1.0 / 32767))) << i;
        EXPECT_EQ(state.Right()[i], static_cast<float>(-32768 * (1.0 / 32767))) << i;
    }
    EXPECT_EQ(state.Left()[2047], 0.0f);
    EXPECT_EQ(state.Right()[2047], 0.0f);
}

// Each routine is drawn twice from the same store and bins: once with zeros beyond its highest
// index, once with loud samples there. A read past that index would change the picture or a bin.
struct ReadLimitCase {
    const char* name;
    Routine routine;
    int highest;
    std::function<void(Frames&)> setUp;
};

class ReadLimitTest : public PicturesTest, public ::testing::WithParamInterface<ReadLimitCase> {
protected:
    std::pair<QImage, std::vector<std::int32_t>> DrawFromClearBins() {
        state.ClearBins();
        Draw(GetParam().routine);
        return {Strip().Image().copy(), state.Bins()};
    }
};

TEST_P(ReadLimitTest, ReadsNoSampleBeyondItsHighestIndex) {
    Frames frames;
    GetParam().setUp(frames);
    Store(frames);
    const auto clean = DrawFromClearBins();
    for (int i = GetParam().highest + 1; i < 4097; ++i)
        state.Left()[i] = state.Right()[i] = 0.9f;
    const auto poisoned = DrawFromClearBins();
    EXPECT_TRUE(poisoned.first == clean.first);
    EXPECT_EQ(poisoned.second, clean.second);
}

// Samples 1 to 85 of 20000 make 86 the trigger, the last that still draws.
void TriggerAt86(Frames& f) {
    f.Fill(1, 86, 20000, 0);
}

INSTANTIATE_TEST_SUITE_P(Routines, ReadLimitTest,
                         ::testing::Values(
                             // A positive last sample: a zero after it would be one more crossing.
                             ReadLimitCase{"Spectrum", &TVuForm::DrawSpec, 1025,
                                           [](Frames& f) {
                                               f.Fill(0, 1, 1000, 1000);
                                               f.Fill(1025, 1026, 16384, 16384);
                                           }},
                             ReadLimitCase{"NormalScope", &TVuForm::DrawScope1, 256, TriggerAt86},
                             ReadLimitCase{"FiledScope", &TVuForm::DrawScope2, 254, TriggerAt86},
                             ReadLimitCase{"Show", &TVuForm::DrawShow, 14, [](Frames&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Trigger search, seen through the early exit: the strip first shows the Show of silence, and a
// scope either draws over it or leaves it alone. From sample 3 on the left channel rises steeply
// outside the window, so nothing after the chosen samples can qualify.

struct TriggerCase {
    const char* name;
    std::vector<std::int16_t> fromOne; // left samples 1, 2, ...
    bool draws;
};

class TriggerTest : public PicturesTest,
                    public ::testing::WithParamInterface<std::tuple<TriggerCase, Routine>> {};

TEST_P(TriggerTest, DrawsOnlyWithATriggerBefore87) {
    const auto& [c, routine] = GetParam();
    Draw(&TVuForm::DrawShow);
    const QImage before = Strip().Image().copy();

    Frames frames; // the right channel stays 0, which would qualify everywhere
    int i = 1;
    for (std::int16_t sample : c.fromOne)
        frames.L(i++) = sample;
    for (std::int16_t rising = 20000; i < 2047; ++i)
        frames.L(i) = rising++;
    Store(frames);
    Draw(routine);

    EXPECT_EQ(Strip().Image() != before, c.draws);
    EXPECT_EQ(Strip().Pixel(0, 0), c.draws ? clGreen : clBlack);
    EXPECT_EQ(Hint(), routine == &TVuForm::DrawScope1 ? "Normal Scope" : "Filed Scope");
    EXPECT_EQ(state.Bitmap(), nullptr);
}

std::vector<std::int16_t> TriggerAt(int t) {
    std::vector<std::int16_t> samples(t - 1, 20000); // out of the window
    samples.insert(samples.end(), {0, 0});
    return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Window, TriggerTest,
    ::testing::Combine(
        ::testing::Values(TriggerCase{"At163", {163, 163}, true},
                          TriggerCase{"At164", {164, 164}, false},
                          TriggerCase{"AtMinus2949", {-2949, -2949}, true},
                          TriggerCase{"AtMinus2950", {-2950, -2950}, false},
                          // Sample 0 (a 0 before a 0) would qualify, but is never examined.
                          TriggerCase{"FollowedByALargerOne", {0, 1}, false},
                          TriggerCase{"TAt86", TriggerAt(86), true},
                          TriggerCase{"TAt87", TriggerAt(87), false}),
        ::testing::Values(&TVuForm::DrawScope1, &TVuForm::DrawScope2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == &TVuForm::DrawScope1 ? "Normal" : "Filed");
    });

// ---------------------------------------------------------------------------------------------
// Spectrum

struct CrossingCase {
    const char* name;
    std::int16_t first, second; // samples 0 and 1; the rest are 1000, which never cross
    bool counts;
};

class CrossingTest : public PicturesTest, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(CrossingTest, ApositiveSampleFollowedByOneOfAtMost3UnitsCounts) {
    Frames frames;
    frames.Fill(0, 1, GetParam().first, GetParam().first);
    frames.Fill(1, 2, GetParam().second, GetParam().second);
    frames.Fill(2, 2048, 1000, 1000);
    Store(frames);
    Draw(&TVuForm::DrawSpec);
    // A count of 1 raises bin 1, which is drawn and falls by 2; a count of 0 raises bin 0.
    for (const std::int32_t* bins : {state.SpecLeft(), state.SpecRight()}) {
        EXPECT_EQ(bins[0], GetParam().counts ? 0 : 22);
        EXPECT_EQ(bins[1], GetParam().counts ? 20 : -2);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, CrossingTest,
                         ::testing::Values(CrossingCase{"OneThenThree", 1, 3, true},
                                           CrossingCase{"OneThenFour", 1, 4, false},
                                           CrossingCase{"ZeroThenZero", 0, 0, false},
                                           CrossingCase{"FullScaleSwing", 32767, -32768, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every tested sample of 2 units gives a count of 1025, which has no bin: nothing is raised,
// neither the other channel's bin 0 nor the field after the right bins.
TEST_F(PicturesTest, ACountOf1025RaisesNoBin) {
    Frames frames;
    frames.Fill(0, 2048, 2, 2);
    Store(frames);
    const void* player = state.Player();
    Draw(&TVuForm::DrawSpec);
    EXPECT_EQ(state.SpecLeft()[0], 0);
    EXPECT_EQ(state.SpecRight()[0], 0);
    EXPECT_EQ(state.SpecLeft()[1024], 0);
    EXPECT_EQ(state.SpecRight()[1024], 0);
    EXPECT_EQ(state.Player(), player);
    EXPECT_TRUE(StripIs(SpectrumOfSilence));
}

// Silence raises bin 0, which is never drawn, up to 66 and no further; the drawn bins fall to
// -2 and stay there; the bins above W/2 are never drawn and keep their values.
TEST_F(PicturesTest, SilenceRaisesBinZeroAndOnlyDrawnBinsFall) {
    for (int call = 0; call < 4; ++call)
        Draw(&TVuForm::DrawSpec);
    for (const std::int32_t* bins : {state.SpecLeft(), state.SpecRight()}) {
        EXPECT_EQ(bins[0], 66);
        EXPECT_EQ(bins[1], -2);
        EXPECT_EQ(bins[84], -2);
        EXPECT_EQ(bins[85], 0);
    }
}

// Bin 1's bars stand on the bottom row, the left one in lime on column 2 and the right one in
// red on column 3; a bin of v covers rows 65 - v to 64.
struct BinCase {
    const char* name;
    int raisingCalls; // the first calls see one crossing per channel, the later ones silence
    std::vector<int> drawn;
};

class BinTest : public PicturesTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(BinTest, DrawnHeightsFollowTheBin) {
    Frames crossing;
    crossing.Fill(0, 1, 1000, 1000);
    crossing.Fill(2, 2048, 1000, 1000);
    for (std::size_t call = 0; call < GetParam().drawn.size(); ++call) {
        Store(static_cast<int>(call) < GetParam().raisingCalls ? crossing : Frames{});
        Draw(&TVuForm::DrawSpec);
        const int v = GetParam().drawn[call];
        EXPECT_TRUE(StripIs([v](int x, int y) {
            if ((x == 2 || x == 3) && y >= H - v)
                return x == 2 ? clLime : clRed;
            return Grid(x, y);
        })) << "call "
            << call << ", bin " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heights, BinTest,
    ::testing::Values(
        BinCase{
            "RaisedEveryBuffer", 1000, {22, 42, 62, 82, 80, 78, 76, 74, 72, 70, 68, 66, 86, 84}},
        BinCase{"RaisedOnce", 1, {22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0, -2, -2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Scopes

// From trigger 1, sample 3 is column 1: 16384 units lie 8 rows below the left centre, and -16384
// 8 rows above the right one.
TEST_F(PicturesTest, NormalScopePlotsPositiveSamplesBelowTheirCentre) {
    Frames frames;
    frames.Fill(3, 4, 16384, -16384);
    Store(frames);
    Draw(&TVuForm::DrawScope1);
    EXPECT_EQ(Strip().Pixel(1, 24), clYellow);
    EXPECT_EQ(Strip().Pixel(1, 40), clYellow);
    EXPECT_TRUE(StripIs(
        [this](int x, int y) { return x < 3 ? Strip().Pixel(x, y) : NormalScopeOfSilence(x, y); }));
}

// Sample 5 is column 4 from trigger 1. v is the sample scaled by 2q = 32 and rounded; the column
// reaches half of v, rounded again, halves going to the even neighbour both times.
struct ColumnCase {
    const char* name;
    std::int16_t sample;
    int top, bottom; // rows about the left centre 16; none when top > bottom
};

class FiledColumnTest : public PicturesTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(FiledColumnTest, RoundsTwiceToTheEvenNeighbour) {
    const auto c = GetParam();
    Frames frames;
    frames.Fill(5, 6, c.sample, c.sample);
    Store(frames);
    Draw(&TVuForm::DrawScope2);
    EXPECT_TRUE(StripIs([c](int x, int y) {
        if (x == 4 && y >= c.top && y <= c.bottom)
            return clLime;
        if (x == 4 && y >= c.top + 32 && y <= c.bottom + 32)
            return clRed;
        return FiledScopeOfSilence(x, y);
    }));
}

INSTANTIATE_TEST_SUITE_P(Roundings, FiledColumnTest,
                         ::testing::Values(ColumnCase{"V1", 1024, 1, 0},   // a = 0: no column
                                           ColumnCase{"V3", 3072, 15, 18}, // a = 2
                                           ColumnCase{"V5", 5120, 15, 18}, // a = 2
                                           ColumnCase{"V7", 7168, 13, 20}, // a = 4
                                           ColumnCase{"VMinus3", -3072, 14, 17}), // a = -2
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Show: fifteen equal frames give fifteen equal rings.

struct RingCase {
    const char* name;
    std::int16_t left, right;
    TColor color;
};

class RingTest : public PicturesTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTest, ColourFollowsTheFramesSum) {
    Frames frames;
    frames.Fill(0, 15, GetParam().left, GetParam().right);
    Store(frames);
    Draw(&TVuForm::DrawShow);
    std::set<TColor> colors;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            colors.insert(Strip().Pixel(x, y));
    EXPECT_EQ(colors, (std::set<TColor>{clBlack, GetParam().color}));
}

INSTANTIATE_TEST_SUITE_P(
    Sums, RingTest,
    ::testing::Values(RingCase{"R1", 200, 52, 0x00DBAB},     // s = 31
                      RingCase{"R33", 4000, 4318, 0x01012B}, // s = -1
                      // s = 292 gives a value below zero, which is black; such a ring lies
                      // wholly outside the strip, so the strip is black.
                      RingCase{"Negative", -32768, -32768, clBlack}),
    [](const auto& info) { return std::string(info.param.name); });

// The ring for r = 1 fills its box: columns 31 to 137, rows 31 to 33.
TEST_F(PicturesTest, RingOfSumOneSpansItsBox) {
    Frames frames;
    frames.Fill(0, 15, 200, 52);
    Store(frames);
    Draw(&TVuForm::DrawShow);
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (Strip().Pixel(x, y) != clBlack) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, 31);
    EXPECT_EQ(right, 137);
    EXPECT_EQ(top, 31);
    EXPECT_EQ(bottom, 33);
}

} // namespace
