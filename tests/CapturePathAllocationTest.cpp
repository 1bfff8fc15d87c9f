// The window's whole path for a captured buffer allocates nothing once it has warmed up: the
// buffer comes back from the scripted driver through the posted-message ring, the meter measures
// and paints it, the gauges take the levels, the current picture is drawn and shown in the paint
// box, and the store takes the buffer. Hidden, the window's controls only paint their surfaces;
// shown, the screen batch also copies what changed into the window's backing store and flushes
// it, once per buffer. What the window system allocates inside its backing store (beginning and
// ending a paint, flushing) is its own: it is counted apart and reported, not held against us.
// Allocations are counted on the UI thread only, through a replaced malloc family, which operator
// new and Qt's own allocations go through too.
#include "MusicBuffer.h"
#include "Pump.h"
#include "ScriptedWaveDriver.h"
#include "VuFormInspector.h"
#include "VuUnit.h"
#include "platform/widgets/PaintBox.h"
#include "platform/widgets/ScreenBatch.h"

#include <QString>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// Sanitizer runtimes bring their own allocator, which a replaced malloc would bypass.
#if defined(__SANITIZE_ADDRESS__)
#define TONVALE_COUNT_ALLOCATIONS 0
#else
#define TONVALE_COUNT_ALLOCATIONS 1
#endif

namespace {

thread_local bool tCounting = false;
thread_local bool tInStore = false;
std::size_t gAllocations = 0;
std::size_t gStoreAllocations = 0;

// Unused in sanitizer builds, where the allocator is not replaced.
[[maybe_unused]] void Counted() {
    if (tCounting)
        ++(tInStore ? gStoreAllocations : gAllocations);
}

void StartCounting() {
    gAllocations = gStoreAllocations = 0;
    tCounting = true;
}

} // namespace

#if TONVALE_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    Counted();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Counted();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    Counted();
    return __libc_realloc(memory, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Counted();
    return __libc_memalign(alignment, size);
}
}
#endif

namespace {

constexpr int kWarmUp = 20;
constexpr int kCounted = 200;

class CapturePathAllocationTest : public ::testing::TestWithParam<int> {};

TEST_P(CapturePathAllocationTest, NoBufferAllocatesAfterWarmUp) {
    if (!TONVALE_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    const MusicBuffer buffers[] = {MakeMusic(1), MakeMusic(0.5)};
    ScriptedWaveDriver driver;
    TVuForm form;
    form.TestTimer->stop();
    while (VuFormInspector{form}.DrawMode() != GetParam())
        form.PaintBoxClick(form.PaintBox);
    const auto feed = [&](int n) {
        ASSERT_TRUE(driver.DeliverFrames(buffers[n % 2]));
        DeliverPosted();
    };
    for (int n = 0; n < kWarmUp; ++n)
        feed(n);

    StartCounting();
    for (int n = 0; n < kCounted; ++n)
        feed(n);
    tCounting = false;
    EXPECT_EQ(gAllocations, 0u);
}

// On screen, with the pictures taking turns and the signal changing with every buffer, so that
// every control changes what it shows; every buffer goes into the backing store.
TEST(ShownCapturePathAllocationTest, NoBufferAllocatesAfterWarmUp) {
    if (!TONVALE_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    const double gains[] = {1, 0.55, 0.8, 0.2, 0.65};
    std::vector<MusicBuffer> buffers;
    for (const double gain : gains)
        buffers.push_back(MakeMusic(gain));
    ScriptedWaveDriver driver;
    TVuForm form;
    form.TestTimer->stop();
    form.show();
    ASSERT_TRUE(Pump([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
    static int storeCalls = 0;
    platform::ScreenBatch::StoreCalls = [](bool inside) {
        tInStore = inside;
        storeCalls += inside;
    };
    constexpr int kPerPicture = 10;
    constexpr int kRound = 4 * kPerPicture; // every picture once, and the gains 8 times
    const auto feed = [&](int rounds) {
        for (int n = 0; n < rounds * kRound; ++n) {
            if (n % kPerPicture == 0)
                form.PaintBoxClick(form.PaintBox);
            ASSERT_TRUE(driver.DeliverFrames(buffers[n % buffers.size()]));
            DeliverPosted();
        }
    };
    feed(1);

    constexpr int kCountedBuffers = 5 * kRound;
    storeCalls = 0;
    StartCounting();
    feed(kCountedBuffers / kRound);
    tCounting = false;
    platform::ScreenBatch::StoreCalls = nullptr;
    EXPECT_EQ(gAllocations, 0u);
    EXPECT_GE(storeCalls, kCountedBuffers);
    RecordProperty("WindowSystemAllocationsPerBuffer",
                   std::to_string(double(gStoreAllocations) / kCountedBuffers));
}

// The counter itself: a string built between the two points is one allocation.
TEST(AllocationCounterTest, SeesAnAllocationOnThisThread) {
    if (!TONVALE_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    StartCounting();
    const QString built = QString::number(kCounted);
    tCounting = false;
    EXPECT_EQ(gAllocations, 1u);
    EXPECT_EQ(built, "200");
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
    const char* const names[] = {"Spectrum", "NormalScope", "FiledScope", "Show"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CapturePathAllocationTest, ::testing::Values(0, 1, 2, 3),
                         ModeName);

} // namespace
