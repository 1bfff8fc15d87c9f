#include "MemoryMixer.h"
#include "ScriptedWaveDriver.h"
#include "TestCard.h"
#include "VuFormInspector.h"
#include "VuMeter.h"
#include "VuUnit.h"
#include "platform/mixer/AlsaMixer.h"
#include "platform/mixer/AudioMixer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using Destination = MemoryMixer::Destination;
using Line = MemoryMixer::Line;
using Control = MemoryMixer::Control;

namespace {

// A selection list is one uniform control with an item per line.
constexpr std::uint32_t kList = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
constexpr std::uint32_t kAnalog = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;

Control Volume(std::uint32_t channels) {
    return {"Volume", MIXERCONTROL_CONTROLTYPE_VOLUME, 0, {}, std::vector<std::int32_t>(channels)};
}
Control Mute(std::uint32_t channels) {
    return {"Mute", MIXERCONTROL_CONTROLTYPE_MUTE, 0, {}, std::vector<std::int32_t>(channels, 1)};
}

// Playback: a stereo "Line" with volume and mute. Recording: a MUX selecting among its sources,
// a stereo "Line In" muted only through the MUX, and the candidate line(s) given.
std::vector<Destination> Card(std::vector<Line> recordingSources,
                              std::vector<Line> playbackSources = {}) {
    std::vector<std::string> items{"Line In"};
    for (const Line& line : recordingSources)
        items.push_back(line.name);
    recordingSources.insert(recordingSources.begin(),
                            Line{"Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {Volume(2)}});
    playbackSources.insert(playbackSources.begin(),
                           Line{"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {Volume(2), Mute(2)}});
    std::vector<std::int32_t> selected(items.size());
    selected[0] = 1;
    return {
        {{"Master", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {Volume(2)}}, playbackSources},
        {{"Recording",
          MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
          2,
          {{"Source", MIXERCONTROL_CONTROLTYPE_MUX, kList, items, selected}}},
         recordingSources},
    };
}

Line Candidate(const std::string& name = "Mono Mixer", std::uint32_t type = kAnalog) {
    return {name, type, 1, {Volume(1)}};
}

class ProbeTest : public ::testing::Test {
protected:
    void Make(const std::vector<Destination>& card) {
        form.reset();
        mixer.reset(); // each mixer puts back the driver it replaced
        mixer = std::make_unique<MemoryMixer>(card);
        form = std::make_unique<TVuForm>();
    }
    VuFormInspector State() { return {*form}; }

    // Whether a trial routed the line at full volume.
    bool Tried(int destination, int source) const {
        for (const MemoryMixer::Write& w : mixer->Writes())
            if (w.line == MemoryMixer::LineRef{destination, source} && w.control == "Volume" &&
                w.values == std::vector<std::int32_t>{65535})
                return true;
        return false;
    }
    // Loud buffers arrive while the trial runs.
    void SignalDuringTrial() {
        QTimer::singleShot(50, [this] { driver.DeliverConstant(32767, 32767); });
    }
    const std::vector<std::int32_t>& Values(int d, int s, const char* control) {
        return mixer->Values({d, s}, control);
    }

    ScriptedWaveDriver driver;
    std::unique_ptr<MemoryMixer> mixer;
    std::unique_ptr<TVuForm> form;
};

TEST_F(ProbeTest, TheFirstRunComesOneIntervalAfterCreation) {
    Make(Card({Candidate()}));
    EXPECT_TRUE(mixer->Writes().empty());
    EXPECT_TRUE(form->TestTimer->isActive());
    EXPECT_EQ(form->TestTimer->interval(), 1000);
    form->TestTimerTimer(form->TestTimer);
    EXPECT_TRUE(Tried(1, 1));
}

TEST_F(ProbeTest, ARunWithoutSignalSetsStereoLinesTriesTheCandidateAndRearms) {
    Make(Card({Candidate()}));
    form->TestTimerTimer(form->TestTimer);
    EXPECT_EQ(Values(0, 0, "Volume"), (std::vector<std::int32_t>{42600, 42600}));
    EXPECT_EQ(Values(0, 0, "Mute"), (std::vector<std::int32_t>{0, 0}));
    // The candidate ends at volume 0, deselected; the stereo "Line In" was deselected too, so the
    // recording side's MUX is left with no item selected.
    EXPECT_EQ(Values(1, 0, "Volume"), (std::vector<std::int32_t>{42600, 42600}));
    EXPECT_EQ(Values(1, 1, "Volume"), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Values(1, -1, "Source"), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(State().MixerFound(), 0);
    EXPECT_TRUE(form->TestTimer->isActive());
}

TEST_F(ProbeTest, SignalDuringTheTrialKeepsTheLineRoutedAndEndsTheRuns) {
    Make(Card({Candidate()}));
    SignalDuringTrial();
    form->TestTimerTimer(form->TestTimer);
    EXPECT_EQ(State().MixerFound(), -1);
    EXPECT_EQ(Values(1, 1, "Volume"), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Values(1, -1, "Source"), (std::vector<std::int32_t>{0, 1}));
    EXPECT_FALSE(form->TestTimer->isActive());
    mixer->ClearWrites();
    form->TestTimerTimer(form->TestTimer);
    EXPECT_TRUE(mixer->Writes().empty());
}

TEST_F(ProbeTest, TheNameIsComparedWholeIgnoringTheCaseOfATooZOnly) {
    const struct {
        const char* name;
        bool tried;
    } cases[] = {
        {"MONO MIXER", true},   {"mono mixer", true},   {"Mono Mixer", true},
        {"mOnO mIxEr", true},   {"MONO MIXER ", false}, {" MONO MIXER", false},
        {"MONO MIXER2", false}, {"MONO_MIXER", false},  {"MONO MIXER\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        Make(Card({Candidate(c.name)}));
        form->InitMixer();
        EXPECT_EQ(Tried(1, 1), c.tried) << '"' << c.name << '"';
        form.reset();
    }
    // Sixty-four characters with no zero byte are compared as they stand.
    Make(Card({Candidate(std::string(64, 'M'))}));
    form->InitMixer();
    EXPECT_FALSE(Tried(1, 1));
}

TEST_F(ProbeTest, OnlyAnAnalogSourceOfTheRecordingSideIsTried) {
    Make(Card({Candidate("Mono Mixer", MIXERLINE_COMPONENTTYPE_SRC_LINE)}, {Candidate()}));
    form->InitMixer();
    EXPECT_FALSE(Tried(1, 1));
    EXPECT_FALSE(Tried(0, 1));
}

TEST_F(ProbeTest, ASecondCandidateIsTriedOnlyWhenTheFirstFoundNothing) {
    Make(Card({Candidate(), Candidate("mono mixer")}));
    form->InitMixer();
    EXPECT_TRUE(Tried(1, 1));
    EXPECT_TRUE(Tried(1, 2));

    Make(Card({Candidate(), Candidate("mono mixer")}));
    SignalDuringTrial();
    form->InitMixer();
    EXPECT_TRUE(Tried(1, 1));
    EXPECT_FALSE(Tried(1, 2));
    EXPECT_EQ(State().MixerFound(), -1);
}

TEST_F(ProbeTest, ALineThatFailsIsSkippedAndTheWalkGoesOn) {
    Make(Card({Candidate()}, {{"Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2, {Volume(2)}}}));
    mixer->SetFault({0, 0}, MemoryMixer::Fault::Throw);
    form->InitMixer();
    EXPECT_EQ(Values(0, 1, "Volume"), (std::vector<std::int32_t>{42600, 42600}));
    EXPECT_TRUE(Tried(1, 1));
}

TEST_F(ProbeTest, APeakOfExactly30IsNoSignal) {
    Make(Card({Candidate()}));
    form->VuMeter1VuInput(0.3, 0.3, nullptr);
    ASSERT_EQ(State().InputPeak(), 30);
    form->InitMixer();
    EXPECT_TRUE(Tried(1, 1));
    EXPECT_EQ(State().MixerFound(), 0);
    EXPECT_TRUE(form->TestTimer->isActive());
    // The timer, though, starts no run at 30 and stays stopped.
    mixer->ClearWrites();
    form->TestTimerTimer(form->TestTimer);
    EXPECT_TRUE(mixer->Writes().empty());
    EXPECT_FALSE(form->TestTimer->isActive());
}

TEST_F(ProbeTest, WithoutAMixerDeviceTheRunsGoOn) {
    for (bool openable : {true, false}) {
        Make(Card({Candidate()}));
        if (openable)
            mixer->SetDeviceCount(0);
        else
            mixer->SetOpenable(false);
        form->TestTimerTimer(form->TestTimer);
        EXPECT_TRUE(mixer->Writes().empty());
        EXPECT_TRUE(form->TestTimer->isActive());
        EXPECT_EQ(mixer->OpenDevices(), 0);
        form.reset();
    }
}

// The same run through alsa-lib, over a card whose recording side selects among Line, Mic and
// "Mono Mixer" with a "Capture Source" control.
TEST(ProbeOnACard, SetsTheStereoLinesAndTriesTheMonoMix) {
    TestCard card;
    AlsaMixerDriver driver(TestCard::CaptureSource);
    SetMixerDriver(&driver);
    ScriptedWaveDriver waves;
    {
        TVuForm form;
        form.InitMixer();
    }
    TAudioMixer mixer(nullptr);
    int found = 0;
    const TMixerDestination* recording = mixer.Destinations().Item(1);
    ASSERT_NE(recording, nullptr);
    for (int c = 0; c < recording->Connections().Count(); ++c) {
        const std::string name = recording->Connections().Item(c)->Line().szName;
        int left, right, mute;
        bool stereo, noVolume, noMute, selection;
        mixer.ReadLineVolume(1, c, left, right, mute, stereo, noVolume, noMute, selection);
        if (name == "Line") {
            // 42600 as near as the element's 31 steps come
            EXPECT_NEAR(left, 42600, 65535 / 31);
            EXPECT_EQ(right, left);
            ++found;
        } else if (name == "Mono Mixer") {
            EXPECT_EQ(left, 0); // tried, and left at volume 0 since no signal came
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
    SetMixerDriver(nullptr);
}

// Each run re-reads the mixer that the driver keeps open: the card's mixer is opened once for all
// the runs, and their writes reach the card.
TEST(ProbeOnACard, RunsKeepTheMixerOpen) {
    TestCard card;
    AlsaMixerDriver driver(TestCard::CaptureSource);
    SetMixerDriver(&driver);
    ScriptedWaveDriver waves;
    {
        TVuForm form;
        for (int run = 0; run < 3; ++run)
            form.InitMixer();
    }
    SetMixerDriver(nullptr);
    EXPECT_EQ(driver.Openings(), 1u);
    EXPECT_EQ(TestCard::Raw(TestCard::CaptureSource, "Line Capture Volume"),
              (std::vector<long>{20, 20}));
}

// On a card whose output is PCM (Master has only a switch), the run sets the lines that feed the
// output and leaves the output and the card's other outputs as the user set them.
TEST(ProbeOnACard, LeavesTheOutputAlone) {
    TestCard card;
    AlsaMixerDriver driver(TestCard::SwitchMaster);
    SetMixerDriver(&driver);
    ScriptedWaveDriver waves;
    {
        TVuForm form;
        form.InitMixer();
    }
    SetMixerDriver(nullptr);
    auto raw = [](const char* control) { return TestCard::Raw(TestCard::SwitchMaster, control); };
    EXPECT_EQ(raw("PCM Playback Volume"), (std::vector<long>{128, 128}));
    for (const char* output : {"Headphone Playback Volume", "Speaker Playback Volume",
                               "Front Playback Volume", "Side Playback Volume"})
        EXPECT_EQ(raw(output), (std::vector<long>{100, 100})) << output;
    EXPECT_EQ(raw("Line Playback Volume"), (std::vector<long>{20, 20}));
    EXPECT_EQ(raw("Front Mic Playback Volume"), (std::vector<long>{20, 20}));
}

} // namespace
