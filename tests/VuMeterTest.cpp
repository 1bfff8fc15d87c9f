#include "VuMeter.h"
#include "ErrorBoxes.h"
#include "NoFileDescriptors.h"
#include "ScriptedWaveDriver.h"
#include "VuMeterInspector.h"
#include "platform/wavein/GlobalMemory.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace platform;
using Call = ScriptedWaveDriver::Call;

namespace {

constexpr TColor kDimRed = 0x00007F;
constexpr TColor kDimYellow = 0x007F7F;
constexpr TColor kDimLime = 0x007F00;

// A meter on a host window, capturing from the scripted driver.
class VuMeterTest : public ::testing::Test {
protected:
    ~VuMeterTest() override { GlobalFailAllocation(0), GlobalFailLock(0); }

    TVuMeter& Make() {
        meter.reset();
        meter = std::make_unique<TVuMeter>(&host);
        return *meter;
    }
    // The window's meter: 16 x 47, levels 0, -40, -5, -14.
    TVuMeter& MakeWindowMeter() {
        Make();
        meter->setGeometry(86, 18, 16, 47);
        meter->SetMaxLevel(0);
        meter->SetLowLevel(-40);
        meter->SetHighLevel(-5);
        meter->SetMidLevel(-14);
        Feed(0, 0); // its paint brings the surface to the new size
        return *meter;
    }
    VuMeterInspector State() const { return {*meter}; }

    // Delivers one buffer of constant frames and handles its message.
    void Feed(std::int16_t left, std::int16_t right) {
        ASSERT_TRUE(driver.DeliverConstant(left, right));
        DeliverPosted();
    }
    void RecordEvents() {
        meter->OnVuInput = [this](double l, double r, QObject* sender) {
            events.push_back({'V', l, r, sender, nullptr, 0, driver.Calls(Call::AddBuffer)});
        };
        meter->OnBufferFilled = [this](void* buffer, std::int32_t& size, QObject* sender) {
            events.push_back({'B', 0, 0, sender, buffer, size, driver.Calls(Call::AddBuffer)});
            size = 1; // must not reach anything
        };
    }

    struct Event {
        char kind;
        double left, right;
        QObject* sender;
        void* buffer;
        int size;
        int addsSoFar;
    };

    ScriptedWaveDriver driver;
    QWidget host;
    std::unique_ptr<TVuMeter> meter;
    std::vector<Event> events;
};

TEST_F(VuMeterTest, ConstructionOpensTheDefaultDeviceAndStartsWithTwoBuffers) {
    Make();
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_TRUE(driver.IsStarted());
    EXPECT_EQ(driver.QueuedCount(), 2);
    EXPECT_EQ(State().Queued(), 2);
    EXPECT_TRUE(State().Active());
    EXPECT_TRUE(State().Recording());

    const WAVEFORMATEX f = driver.Format();
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(State().BufferSize(), 8192);

    EXPECT_EQ(meter->width(), 16);
    EXPECT_EQ(meter->height(), 98);
    EXPECT_EQ(meter->parentWidget(), &host);
    // The start-up walk to 0.9 lights rows 0..31 of the 32-row ladder; both holds at the top.
    for (int column : {0, 1}) {
        EXPECT_EQ(State().LitIndex(column), 32);
        EXPECT_EQ(State().Hold(column), 32);
    }
}

TEST_F(VuMeterTest, StartUpLadderHasEvenDecibelStepsAndThreeZones) {
    Make();
    EXPECT_EQ(State().Top(), 32);
    EXPECT_NEAR(State().Threshold(0), 0.0100, 1e-4);
    EXPECT_NEAR(State().Threshold(16), 0.1000, 1e-4);
    EXPECT_NEAR(State().Threshold(30), 0.7499, 1e-4);
    EXPECT_NEAR(State().Threshold(31), 0.8660, 1e-4);
    EXPECT_EQ(State().Threshold(32), 1.0f);
    for (int row = 0; row <= 32; ++row) {
        const TColor expected = row <= 22 ? clLime : row <= 29 ? clYellow : clRed;
        EXPECT_EQ(State().Lit(row), expected) << "row " << row;
        EXPECT_EQ(State().Dim(row), TVuMeter::DimColor(expected)) << "row " << row;
    }
}

TEST_F(VuMeterTest, WindowLadderOf47Pixels) {
    MakeWindowMeter();
    EXPECT_EQ(State().Top(), 15);
    const std::array<std::pair<int, float>, 6> thresholds{
        {{0, 0.0100f}, {9, 0.1585f}, {12, 0.3981f}, {13, 0.5412f}, {14, 0.7356f}, {15, 1.0f}}};
    for (auto [row, value] : thresholds)
        EXPECT_NEAR(State().Threshold(row), value, 1e-4) << "row " << row;
    for (int row = 0; row <= 15; ++row) {
        const TColor expected = row <= 9 ? clLime : row <= 12 ? clYellow : clRed;
        EXPECT_EQ(State().Lit(row), expected) << "row " << row;
    }
}

struct LadderCase {
    int height;
    int max, low, high;
    int expectedTop;
    int firstHighRow; // lowest row in the high zone
};

class LadderHeights : public VuMeterTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LadderHeights, TopRowAndHighZone) {
    const LadderCase c = GetParam();
    Make();
    meter->resize(16, c.height);
    meter->SetMaxLevel(c.max);
    meter->SetLowLevel(c.low);
    meter->SetHighLevel(c.high);
    EXPECT_EQ(State().Top(), c.expectedTop);
    EXPECT_EQ(State().Threshold(State().Top()), 1.0f);
    for (int row = 0; row <= State().Top(); ++row) {
        EXPECT_TRUE(State().Threshold(row) > 0 && State().Threshold(row) <= 1) << "row " << row;
        EXPECT_EQ(State().Lit(row) == clRed, row >= c.firstHighRow) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heights, LadderHeights,
    ::testing::Values(
        // Halves go to the even neighbour: 2.5 -> 2 (high zone from row 4), 3.5 -> 4 (from row 2).
        LadderCase{20, 0, -40, -20, 6, 4}, LadderCase{20, 0, -40, -28, 6, 2},
        // Heights 5 to 10 all give two rows above row 0.
        LadderCase{5, 0, -40, -3, 2, 2}, LadderCase{10, 0, -40, -3, 2, 2},
        // Too low for a ladder: kept at the smallest one instead of dividing zero by zero.
        LadderCase{4, 0, -40, -3, 2, 2}, LadderCase{0, 0, -40, -3, 2, 2},
        // Too tall for the tables: kept at the tallest ladder that fits.
        LadderCase{302, 0, -40, -3, 100, 93}, LadderCase{305, 0, -40, -3, 100, 93},
        LadderCase{1000, 0, -40, -3, 100, 93}));

TEST_F(VuMeterTest, EachBufferRaisesVuInputThenBufferFilledThenGoesBack) {
    Make();
    RecordEvents();
    const int addsAtStart = driver.Calls(Call::AddBuffer);
    for (int i = 0; i < 3; ++i) {
        Feed(16384, 8192);
        EXPECT_EQ(State().Queued(), 2);
        EXPECT_TRUE(State().Recording());
    }
    ASSERT_EQ(events.size(), 6u);
    const int expectedSlots[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const Event& vu = events[2 * i];
        const Event& filled = events[2 * i + 1];
        EXPECT_EQ(vu.kind, 'V');
        EXPECT_EQ(vu.sender, meter.get());
        EXPECT_FLOAT_EQ(vu.left, 16384 / 32767.0);
        EXPECT_FLOAT_EQ(vu.right, 8192 / 32767.0);
        EXPECT_EQ(filled.kind, 'B');
        EXPECT_EQ(filled.sender, nullptr);
        EXPECT_EQ(filled.size, 8192);
        EXPECT_EQ(filled.buffer, State().Buffer(expectedSlots[i]));
        // Neither handler sees the buffer queued again yet.
        EXPECT_EQ(vu.addsSoFar, addsAtStart + i);
        EXPECT_EQ(filled.addsSoFar, addsAtStart + i);
    }
    EXPECT_EQ(driver.Calls(Call::AddBuffer), addsAtStart + 3);
}

TEST_F(VuMeterTest, MeasuresTheLargestPositiveSampleOfEachChannel) {
    MakeWindowMeter();
    RecordEvents();
    // One loud frame among quiet ones; negative samples never count.
    std::vector<std::int16_t> frames(2 * 2048, -20000);
    frames[2 * 700] = 16384;
    frames[2 * 1500 + 1] = 32767;
    ASSERT_TRUE(driver.DeliverFrames(frames));
    DeliverPosted();
    ASSERT_FALSE(events.empty());
    EXPECT_NEAR(events[0].left, 0.50002, 1e-5);
    EXPECT_FLOAT_EQ(events[0].right, 1.0f);
    // 16384 scales to 0.37097: rows 0..11 light, the walk stops under row 12 (0.3981).
    EXPECT_EQ(State().LitIndex(0), 12);
    // Full scale scales to 0.76096: rows 0..14, never the top row.
    EXPECT_EQ(State().LitIndex(1), 15);
}

TEST_F(VuMeterTest, OnlyNegativeSamplesReportZeroAndTheColumnsFall) {
    MakeWindowMeter();
    Feed(32767, 32767);
    RecordEvents();
    Feed(-1, -32768);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].left, 0.0);
    EXPECT_EQ(events[0].right, 0.0);
    EXPECT_EQ(State().LitIndex(0), 0);
    EXPECT_EQ(State().LitIndex(1), 0);
}

// The start-up walk left both holds at row 32 of the 98-pixel ladder.
TEST_F(VuMeterTest, PeakMarkerFallsOneRowPerSixteenBuffers) {
    MakeWindowMeter(); // one buffer measured
    Feed(16384, 0);
    const TBitmap& bmp = State().Bitmap();
    int buffers = 2;
    for (; State().Hold(0) > -1; ++buffers)
        Feed(0, 0);
    // From 32 the hold reaches exactly -1 after 16 * 33 buffers, and stays there.
    EXPECT_EQ(buffers, 16 * 33);
    Feed(0, 0);
    EXPECT_EQ(State().Hold(0), -1);
    // Row 0 stayed lit through the fall; the marker resting at -1 dims it.
    EXPECT_EQ(bmp.Pixel(3, 45), kDimLime);
    for (int row = 1; row <= 15; ++row)
        EXPECT_EQ(bmp.Pixel(3, 45 - 3 * row), State().Dim(row)) << "row " << row;
}

TEST_F(VuMeterTest, MarkerIsDrawnAtItsRoundedRowAndClearsTheRowAbove) {
    Make(); // holds at 32, the top row of y 0; row 31 at y 3
    const TBitmap& bmp = State().Bitmap();
    for (int i = 0; i < 9; ++i)
        Feed(0, 0); // the ninth draws at 31.5, which rounds to 32
    EXPECT_EQ(bmp.Pixel(3, 0), clRed);
    EXPECT_EQ(bmp.Pixel(3, 3), kDimRed);
    Feed(0, 0); // 31.4375 rounds to 31
    EXPECT_EQ(bmp.Pixel(3, 0), kDimRed);
    EXPECT_EQ(bmp.Pixel(3, 3), clRed);
}

TEST_F(VuMeterTest, MonoWalksOnlyTheLeftColumnButReportsAndDecaysBoth) {
    MakeWindowMeter();
    meter->SetStereo(false);
    EXPECT_EQ(State().Format().nChannels, 1);
    EXPECT_EQ(State().Format().nBlockAlign, 2);
    EXPECT_EQ(State().Format().nAvgBytesPerSec, 96000u);
    EXPECT_EQ(State().BufferSize(), 8192);
    EXPECT_EQ(driver.Calls(Call::Open), 1);
    EXPECT_EQ(State().Column(0), 1);
    EXPECT_EQ(State().Column(2), 14);

    RecordEvents();
    const double holdRight = State().Hold(1);
    Feed(0, 16384);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0].right, 0.50002, 1e-5);
    EXPECT_EQ(State().LitIndex(1), 0);
    EXPECT_EQ(State().Hold(1), holdRight - 0.0625);
}

// A buffer handed back short holds stale samples: nothing is measured, drawn or reported, and it
// goes back to the driver; the next full buffer is measured as usual.
TEST_F(VuMeterTest, ABufferHandedBackShortIsOnlyQueuedAgain) {
    MakeWindowMeter();
    RecordEvents();
    const QImage before = meter->grab().toImage();
    const int adds = driver.Calls(Call::AddBuffer);
    for (const std::uint32_t recorded : {0u, 4u, 8188u}) {
        SCOPED_TRACE(recorded);
        ASSERT_TRUE(driver.DeliverShort(recorded));
        DeliverPosted();
        EXPECT_EQ(State().Queued(), 2);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(meter->grab().toImage(), before);
    EXPECT_EQ(driver.Calls(Call::AddBuffer), adds + 3);
    Feed(16384, 8192);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].left, 16384 / 32767.0);
    EXPECT_FLOAT_EQ(events[0].right, 8192 / 32767.0);
}

// The device going away hands both buffers back empty: no event, and capture ends.
TEST_F(VuMeterTest, ALostDeviceRaisesNoEventAndCaptureEnds) {
    Make();
    RecordEvents();
    ASSERT_TRUE(driver.LoseDevice());
    DeliverPosted();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(State().DeviceOpen());
    EXPECT_FALSE(driver.IsOpen());
}

TEST_F(VuMeterTest, FinishCaptureLetsQueuedBuffersReturnUnreportedThenCloses) {
    Make();
    RecordEvents();
    meter->FinishCapture();
    Feed(1000, 1000);
    EXPECT_TRUE(State().DeviceOpen());
    Feed(1000, 1000);
    EXPECT_FALSE(State().DeviceOpen());
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 2);
    EXPECT_EQ(driver.Calls(Call::Close), 1);
}

TEST_F(VuMeterTest, StopCaptureResetsAndClosesAtOnce) {
    Make();
    RecordEvents();
    meter->StopCapture();
    EXPECT_FALSE(State().DeviceOpen());
    EXPECT_FALSE(driver.IsOpen());
    DeliverPosted(); // the buffers the reset returned
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(State().Queued(), 0);
    EXPECT_EQ(driver.Calls(Call::Close), 1);
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 2);

    meter->StopCapture();
    meter->FinishCapture();
    EXPECT_EQ(driver.Calls(Call::Reset), 2); // StopCapture's own and CloseDevice's
}

TEST_F(VuMeterTest, DriverRefusingABufferWhileRunningFinishesCapture) {
    Make();
    RecordEvents();
    driver.Refuse(Call::AddBuffer);
    Feed(1000, 1000); // reported, but cannot go back
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(State().Active());
    Feed(1000, 1000); // the last one comes back unreported and closes the device
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_FALSE(driver.DeliverConstant(1, 1));
}

// A handler's error reaches the error box once the buffer is queued again: the buffers returned
// inside the box and after it are measured and reported in step, from the slots in turn.
TEST_F(VuMeterTest, AnErrorInAHandlerIsShownAndCaptureCarriesOn) {
    for (const char failing : {'V', 'B'}) {
        SCOPED_TRACE(failing);
        Make();
        RecordEvents();
        bool failed = false;
        const auto failOnce = [&failed] {
            if (!std::exchange(failed, true))
                throw std::runtime_error("handler failed");
        };
        if (failing == 'V')
            meter->OnVuInput = [record = meter->OnVuInput, failOnce](double l, double r,
                                                                     QObject* sender) {
                record(l, r, sender);
                failOnce();
            };
        else
            meter->OnBufferFilled = [record = meter->OnBufferFilled,
                                     failOnce](void* buffer, std::int32_t& size, QObject* sender) {
                record(buffer, size, sender);
                failOnce();
            };
        ErrorBoxes boxes;
        int queuedBehindTheBox = -1;
        boxes.WhileShown = [&] {
            queuedBehindTheBox = driver.QueuedCount();
            Feed(2000, 2000);
        };
        Feed(1000, 1000);
        Feed(3000, 3000);

        EXPECT_EQ(boxes.Shown, QStringList{"Tonvale: handler failed"});
        EXPECT_EQ(queuedBehindTheBox, 2);
        EXPECT_EQ(State().Queued(), 2);
        EXPECT_TRUE(driver.IsOpen());
        std::vector<double> levels;
        std::vector<const void*> buffers;
        for (const Event& e : events)
            e.kind == 'V' ? levels.push_back(e.left) : buffers.push_back(e.buffer);
        EXPECT_EQ(levels, (std::vector<double>{1000 / 32767.0f, 2000 / 32767.0f, 3000 / 32767.0f}));
        ASSERT_GE(buffers.size(), 2u);
        EXPECT_EQ(buffers.end()[-2], State().Buffer(1));
        EXPECT_EQ(buffers.end()[-1], State().Buffer(0));
        events.clear();
    }
}

// The level is the peak divided by 32767 and rounded once: the float nearest to the quotient.
// Among the peaks, those where a float reciprocal would round twice and land a step off.
TEST_F(VuMeterTest, ReportedLevelsAreTheNearestFloatsToThePeakOver32767) {
    const auto nearest = [](float level, int peak) {
        const auto distance = [peak](float f) { return std::fabs(double(f) * 32767 - peak); };
        return distance(level) <= distance(std::nextafter(level, 0.0f)) &&
               distance(level) <= distance(std::nextafter(level, 2.0f));
    };
    std::vector<std::int16_t> peaks = {1, 800, 16384, 32766, 32767};
    for (int peak = 1; peak <= 32767 && peaks.size() < 12; ++peak)
        if (!nearest(float(peak) * (1.0f / 32767), peak))
            peaks.push_back(static_cast<std::int16_t>(peak));
    ASSERT_EQ(peaks.size(), 12u);
    Make();
    RecordEvents();
    for (const std::int16_t peak : peaks) {
        Feed(peak, peak);
        const Event& vu = events.end()[-2];
        EXPECT_TRUE(nearest(static_cast<float>(vu.left), peak)) << peak;
        EXPECT_EQ(vu.right, vu.left);
        EXPECT_EQ(vu.left, static_cast<float>(vu.left)); // a float's value
    }
}

// Levels anywhere in 32 bits: the zones are worked out without overflow, and the two range levels
// never cross even at the ends. Rows of the 98-pixel ladder (0 to 32) in each zone.
TEST_F(VuMeterTest, ZonesHoldForLevelsAnywhereIn32Bits) {
    using Step = std::function<void(TVuMeter&)>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int maxLevel, lowLevel;
        int low, mid, high;
    };
    const auto max = [](int v) { return Step([v](TVuMeter& m) { m.SetMaxLevel(v); }); };
    const auto low = [](int v) { return Step([v](TVuMeter& m) { m.SetLowLevel(v); }); };
    const auto mid = [](int v) { return Step([v](TVuMeter& m) { m.SetMidLevel(v); }); };
    const auto high = [](int v) { return Step([v](TVuMeter& m) { m.SetHighLevel(v); }); };
    const Case cases[] = {
        {"as constructed", {}, 0, -40, 23, 7, 3},
        {"mid at a far low", {low(-100000000), mid(-100000000)}, 0, -100000000, 1, 31, 1},
        {"low at the least", {low(INT_MIN)}, 0, INT_MIN, 32, 0, 1},
        {"all at the least", {low(INT_MIN), mid(INT_MIN), high(INT_MIN)}, 0, INT_MIN, 1, 0, 32},
        {"max at the most", {max(INT_MAX)}, INT_MAX, -40, 1, 0, 32},
        {"mid left far below a raised low",
         {high(0), low(INT_MIN), mid(INT_MIN), low(-1)},
         0,
         -1,
         0,
         32,
         1},
        {"low above a max at the least",
         {low(INT_MIN), max(INT_MIN), low(0)},
         INT_MIN,
         INT_MIN,
         33,
         0,
         0},
        {"max below a low at the most",
         {max(INT_MAX), low(INT_MAX), max(0)},
         INT_MAX,
         INT_MAX,
         0,
         0,
         33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        for (const Step& step : c.steps)
            step(*meter);
        EXPECT_EQ(meter->MaxLevel(), c.maxLevel);
        EXPECT_EQ(meter->LowLevel(), c.lowLevel);
        int rows[3] = {};
        for (int row = 0; row <= State().Top(); ++row)
            ++rows[State().Lit(row) == clLime ? 0 : State().Lit(row) == clYellow ? 1 : 2];
        EXPECT_EQ(rows[0], c.low);
        EXPECT_EQ(rows[1], c.mid);
        EXPECT_EQ(rows[2], c.high);
    }
}

// Its capture window could not be given a wake-up (no descriptor left): the device stays closed
// rather than opened for messages that could never arrive.
// A first meter is made with descriptors to spare: the undefined-behaviour checks need one the
// first time they meet a type.
TEST_F(VuMeterTest, WithoutAWakeUpForItsCaptureWindowTheDeviceIsNotOpened) {
    Make();
    const int opened = driver.Calls(Call::Open);
    meter.reset(); // its wake-up's descriptor is free again
    {
        NoFileDescriptors none;
        Make();
    }
    EXPECT_EQ(driver.Calls(Call::Open), opened);
    EXPECT_FALSE(State().DeviceOpen());
    EXPECT_FALSE(driver.IsOpen());
}

struct FailureCase {
    const char* name;
    Call refused;
    int nth;
    int expectedCloses;
};

class StartFailures : public VuMeterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailures, LeaveTheMeterIdle) {
    driver.Refuse(GetParam().refused, GetParam().nth);
    Make();
    RecordEvents();
    DeliverPosted();
    EXPECT_FALSE(State().DeviceOpen());
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.Calls(Call::Close), GetParam().expectedCloses);
    EXPECT_FALSE(driver.DeliverConstant(1000, 1000));
    DeliverPosted();
    EXPECT_TRUE(events.empty());
    // It still draws and takes properties.
    meter->SetBackGRoundColor(clWhite);
    EXPECT_EQ(State().Bitmap().Pixel(0, 0), clWhite);
}

INSTANTIATE_TEST_SUITE_P(Engine, StartFailures,
                         ::testing::Values(FailureCase{"Open", Call::Open, 1, 0},
                                           FailureCase{"FirstPrepare", Call::Prepare, 1, 1},
                                           FailureCase{"SecondPrepare", Call::Prepare, 2, 1},
                                           FailureCase{"Start", Call::Start, 1, 1},
                                           FailureCase{"FirstAdd", Call::AddBuffer, 1, 1},
                                           FailureCase{"SecondAdd", Call::AddBuffer, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VuMeterTest, MemoryFailuresLeaveTheMeterIdle) {
    struct Case {
        void (*arm)(int);
        int nth;
        bool headerText;
    } cases[] = {
        {GlobalFailAllocation, 1, true},  // first header block
        {GlobalFailAllocation, 4, true},  // last header block
        {GlobalFailLock, 2, false},       // a header lock
        {GlobalFailAllocation, 5, false}, // first buffer block: the headers get no buffer
        {GlobalFailLock, 6, false},       // second buffer lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nth);
        c.arm(c.nth);
        Make();
        c.arm(0);
        EXPECT_EQ(State().LastError(),
                  c.headerText ? QString("Error allocating wave header memory") : QString());
        EXPECT_FALSE(State().DeviceOpen());
        EXPECT_FALSE(driver.IsOpen());
        meter.reset();
    }
}

TEST_F(VuMeterTest, DestroyingARunningMeterStopsCaptureAndDropsItsMessages) {
    Make();
    RecordEvents();
    ASSERT_TRUE(driver.DeliverConstant(1000, 1000)); // posted, not yet handled
    meter.reset();
    EXPECT_FALSE(driver.IsOpen());
    DeliverPosted();
    EXPECT_TRUE(events.empty());
    const QList<QWidget*> children = host.findChildren<QWidget*>();
    EXPECT_TRUE(std::none_of(children.begin(), children.end(),
                             [](QWidget* child) { return dynamic_cast<TWaveIn*>(child); }));
}

// The owner destroys its children in creation order, the capture window before the meter.
TEST_F(VuMeterTest, DestroyingTheOwnerStopsCaptureBeforeTheCaptureWindowGoes) {
    auto* owner = new QWidget;
    new TVuMeter(owner);
    ASSERT_TRUE(driver.DeliverConstant(1000, 1000));
    delete owner;
    EXPECT_FALSE(driver.IsOpen());
    DeliverPosted();
}

TEST_F(VuMeterTest, SettersClampAsDocumented) {
    struct Case {
        void (TVuMeter::*set)(int);
        int value;
        int (TVuMeter::*get)() const;
        int expected;
    } cases[] = {
        {&TVuMeter::SetMaxLevel, -50, &TVuMeter::MaxLevel, -39},
        {&TVuMeter::SetLowLevel, 5, &TVuMeter::LowLevel, -1},
        {&TVuMeter::SetMaxLevel, -40, &TVuMeter::MaxLevel, -40},
        {&TVuMeter::SetHighLevel, 3, &TVuMeter::HighLevel, 0},
        {&TVuMeter::SetMidLevel, -60, &TVuMeter::MidLevel, -40},
    };
    for (const Case& c : cases) {
        Make();
        (meter.get()->*c.set)(c.value);
        EXPECT_EQ((meter.get()->*c.get)(), c.expected) << c.value;
    }
}

TEST_F(VuMeterTest, SettingStereoToItsValueOnlyRewritesTheFormat) {
    Make();
    Feed(20000, 20000);
    const int lit = State().LitIndex(0);
    meter->SetStereo(true);
    EXPECT_EQ(State().LitIndex(0), lit); // no rebuild, no redraw
    EXPECT_EQ(State().Format().nChannels, 2);
}

// Pixel facts of the 16 x 47 meter: row r at y = 45 - 3r covering y and y+1, columns 1..6 and
// 9..14 in stereo.
TEST_F(VuMeterTest, SegmentsAreTwoPixelBarsThreePixelsApart) {
    MakeWindowMeter();
    const TBitmap& bmp = State().Bitmap();
    ASSERT_EQ(bmp.Height(), 47);
    // After the redraw: rows 1..15 dim, row 0 shows the background.
    for (int row = 1; row <= 15; ++row) {
        const int y = 45 - 3 * row;
        for (int x : {1, 6, 9, 14}) {
            EXPECT_EQ(bmp.Pixel(x, y), State().Dim(row)) << x << "," << y;
            EXPECT_EQ(bmp.Pixel(x, y + 1), State().Dim(row)) << x << "," << y + 1;
        }
        if (row < 15) {
            EXPECT_EQ(bmp.Pixel(3, y - 1), clBlack) << "gap above row " << row;
        }
        for (int x : {0, 7, 8, 15})
            EXPECT_EQ(bmp.Pixel(x, y), clBlack) << x << "," << y;
    }
    EXPECT_EQ(bmp.Pixel(3, 0), kDimRed);
    EXPECT_EQ(bmp.Pixel(3, 45), clBlack);
    EXPECT_EQ(bmp.Pixel(3, 46), clBlack);

    Feed(32767, 0);
    EXPECT_EQ(bmp.Pixel(3, 45), clLime);
    EXPECT_EQ(bmp.Pixel(3, 46), clLime);
    EXPECT_EQ(bmp.Pixel(3, 45 - 3 * 9), clLime);
    EXPECT_EQ(bmp.Pixel(3, 45 - 3 * 10), clYellow);
    EXPECT_EQ(bmp.Pixel(3, 45 - 3 * 14), clRed);
    EXPECT_EQ(bmp.Pixel(3, 0), kDimRed);        // the top row never lights
    EXPECT_EQ(bmp.Pixel(11, 45), clBlack);      // the silent right column
    EXPECT_EQ(bmp.Pixel(11, 45 - 3), kDimLime); // its rows stay dim
    EXPECT_EQ(TVuMeter::DimColor(clYellow), kDimYellow);
}

TEST_F(VuMeterTest, BackgroundColourRepaintsTheWholeSurface) {
    MakeWindowMeter();
    Feed(32767, 32767);
    meter->SetBackGRoundColor(clWhite);
    const TBitmap& bmp = State().Bitmap();
    EXPECT_EQ(bmp.Pixel(0, 0), clWhite);
    EXPECT_EQ(bmp.Pixel(3, 45), clWhite);  // row 0 shows the background
    EXPECT_EQ(bmp.Pixel(3, 42), kDimLime); // every other row dim, no marker
    EXPECT_EQ(bmp.Pixel(3, 0), kDimRed);
}

TEST_F(VuMeterTest, ANewZoneColourShowsOnlyAfterTheNextRebuild) {
    MakeWindowMeter();
    const TBitmap& bmp = State().Bitmap();
    meter->SetHighColor(clWhite);
    EXPECT_EQ(bmp.Pixel(3, 0), kDimRed);
    EXPECT_EQ(State().Lit(15), clRed);
    meter->SetMaxLevel(0);
    EXPECT_EQ(bmp.Pixel(3, 0), TVuMeter::DimColor(clWhite));
    EXPECT_EQ(State().Lit(15), clWhite);
}

TEST_F(VuMeterTest, ASizeChangeReachesTheSurfaceAtTheNextPaint) {
    MakeWindowMeter();
    meter->resize(16, 98);
    EXPECT_EQ(State().Bitmap().Height(), 47);
    Feed(0, 0); // this paint rebuilds...
    EXPECT_EQ(State().Bitmap().Height(), 98);
    EXPECT_EQ(State().Top(), 32);
    Feed(0, 0); // ...and the next one shows it
    EXPECT_EQ(meter->Surface().Height(), 98);
    EXPECT_EQ(meter->Surface().Pixel(3, 3), kDimRed);
}

// A paint that copies nothing (the first after a size change) leaves the background colour on
// screen, never a blank white; the next one shows the rebuilt meter on it.
TEST_F(VuMeterTest, APaintThatCopiesNothingShowsTheBackgroundColour) {
    constexpr TColor kNavy = 0x800000;
    Make();
    meter->SetBackGRoundColor(kNavy);
    meter->resize(16, 47);
    const QImage first = meter->grab().toImage();
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(FromRgb32(first.pixel(x, y)), kNavy) << x << "," << y;
    const QImage next = meter->grab().toImage();
    EXPECT_EQ(FromRgb32(next.pixel(3, 0)), kDimRed);
    EXPECT_EQ(FromRgb32(next.pixel(0, 0)), kNavy);
}

TEST_F(VuMeterTest, NothingErasesBehindTheMeter) {
    Make();
    EXPECT_TRUE(meter->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(meter->testAttribute(Qt::WA_NoSystemBackground));
}

} // namespace
