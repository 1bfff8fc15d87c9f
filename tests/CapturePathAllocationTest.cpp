// The window's whole path for a captured buffer allocates nothing once it has warmed up: the
// buffer comes back from the scripted driver through the posted-message ring, the meter measures
// and paints it, the gauges take the levels, the current picture is drawn and shown in the paint
// box, and the store takes the buffer. The window is not shown (offscreen platform): the meter
// then paints through Paint() directly and nothing goes through Qt's repaint machinery, which
// allocates its regions and painter states on every repaint whatever the widgets do.
// Allocations are counted on the UI thread only, through a replaced malloc family, which operator
// new and Qt's own allocations go through too.
#include "MusicBuffer.h"
#include "ScriptedWaveDriver.h"
#include "VuFormInspector.h"
#include "VuUnit.h"
#include "platform/widgets/PaintBox.h"

#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// Sanitizer runtimes bring their own allocator, which a replaced malloc would bypass.
#if defined(__SANITIZE_ADDRESS__)
#define TONVALE_COUNT_ALLOCATIONS 0
#else
#define TONVALE_COUNT_ALLOCATIONS 1
#endif

namespace {

thread_local bool tCounting = false;
std::size_t gAllocations = 0;

void Counted() {
    if (tCounting)
        ++gAllocations;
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

    gAllocations = 0;
    tCounting = true;
    for (int n = 0; n < kCounted; ++n)
        feed(n);
    tCounting = false;
    EXPECT_EQ(gAllocations, 0u);
}

// The counter itself: a string built between the two points is one allocation.
TEST(AllocationCounterTest, SeesAnAllocationOnThisThread) {
    if (!TONVALE_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    gAllocations = 0;
    tCounting = true;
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
