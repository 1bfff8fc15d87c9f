// Output volume on test cards as ALSA's default control device (no sound server reachable), and
// the one conversion between 0..0xFFFF and an element's range that the volume and the mixer share.
#include "platform/mixer/SimpleMixer.h"
#include "platform/mixer/WaveOut.h"

#include "ProcessThreads.h"
#include "ScriptedWaveDriver.h"
#include "TestCard.h"
#include "VuUnit.h"
#include "platform/widgets/TrackBar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

using namespace platform;

namespace {

TEST(ElementRangeTest, ConvertsToTheNearestStepHalvesToEven) {
    struct Case {
        long min, max;
        std::uint16_t level;
        long element;
    };
    // To the element: a level never falls exactly between two steps (0xFFFF is odd).
    const Case toElement[] = {
        {0, 31, 42600, 20}, {0, 255, 42600, 166}, {0, 255, 1000, 4}, {0, 65536, 0xFFFF, 65536},
        {0, 31, 32768, 16}, {-6, 0, 32768, -3},   {0, 0, 0xFFFF, 0}, {10, 12, 0xFFFF, 12},
    };
    for (const Case& c : toElement)
        EXPECT_EQ((ElementRange{c.min, c.max}.ToElement(c.level)), c.element)
            << c.min << ".." << c.max << " " << c.level;
    // From the element: halves (even ranges) go to the even neighbour; outside the range clamps.
    const Case fromElement[] = {
        {0, 6, 10922, 1},    {0, 2, 32768, 1},     {0, 65536, 32768, 32768},
        {0, 31, 33825, 16},  {0, 255, 42662, 166}, {-6, 0, 10922, -5},
        {0, 31, 0xFFFF, 40}, {0, 31, 0, -1},       {5, 5, 0, 5},
    };
    for (const Case& c : fromElement)
        EXPECT_EQ((ElementRange{c.min, c.max}.FromElement(c.element)), c.level)
            << c.min << ".." << c.max << " " << c.element;
}

class WaveOutCard : public ::testing::Test {
protected:
    void Use(const char* device) {
        fDevice = device;
        ASSERT_TRUE(fCard.MakeDefault(device)) << "the default control device is not the test card";
    }
    std::vector<long> Raw(const char* control) { return TestCard::Raw(fDevice, control); }

    TestCard fCard;
    const char* fDevice = nullptr;
};

// With a switch-only Master, the output is PCM, for reading as for writing.
TEST_F(WaveOutCard, ASwitchOnlyMasterLeavesThePcmVolumeAsTheOutput) {
    Use(TestCard::SwitchMaster);
    std::uint32_t volume = 0;
    ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x80808080u);
    ASSERT_EQ(waveOutSetVolume(0, 0xFFFF0000), MMSYSERR_NOERROR);
    EXPECT_EQ(Raw("PCM Playback Volume"), (std::vector<long>{0, 255}));
    EXPECT_EQ(Raw("Master Playback Switch"), (std::vector<long>{1}));
    EXPECT_EQ(Raw("Headphone Playback Volume"), (std::vector<long>{100, 100}));
}

// Every channel follows the slider: left and right sides, centre and LFE at their mean; reading
// gives front left and right.
TEST_F(WaveOutCard, SetsEveryChannelOfASurroundOutputBySide) {
    Use(TestCard::SixChannel);
    struct Case {
        std::uint32_t volume;
        std::vector<long> raw;
    };
    const Case cases[] = {
        {0x7FEE7FEE, {127, 127, 127, 127, 127, 127}},
        {0x0000FFFF, {255, 0, 255, 0, 128, 128}},
        {0xFFFF0000, {0, 255, 0, 255, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.volume);
        ASSERT_EQ(waveOutSetVolume(0, c.volume), MMSYSERR_NOERROR);
        EXPECT_EQ(Raw("Master Playback Volume"), c.raw);
    }
    std::uint32_t volume = 0;
    ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFF0000u);
}

// The slider dragged over its whole range sets the output at every step, and the steps' calls
// start no thread: they run on the bounded calls' one worker, which reading the volume at the
// window's start has set going.
TEST_F(WaveOutCard, DraggingTheSliderAcrossItsRangeStartsNoThread) {
    Use(TestCard::CaptureSource);
    ScriptedWaveDriver waves;
    TVuForm form;
    platform::TTrackBar& slider = *form.VolumeBar;
    const std::set<int> threads = ProcessThreads();
    slider.setSliderDown(true);
    for (int position = 0; position <= slider.Max(); ++position) {
        SCOPED_TRACE(position);
        slider.setSliderPosition(position);
        const auto volume = static_cast<std::uint16_t>(0xFFFF / slider.Max() * position);
        const long level = ElementRange{0, 255}.ToElement(volume);
        EXPECT_EQ(Raw("Master Playback Volume"), (std::vector<long>{level, level}));
        EXPECT_EQ(ProcessThreads(), threads);
    }
    slider.setSliderDown(false);
}

} // namespace
