// TAudioMixer over the in-memory mixer: how the lists are built and the line volume rules.
#include "platform/mixer/AudioMixer.h"
#include "LineVolume.h"
#include "MemoryMixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace platform;
using Fault = MemoryMixer::Fault;
using Write = MemoryMixer::Write;
using Writes = std::vector<Write>;

namespace {

// With this flag a control holds one value for the whole line instead of one per channel, so a
// two-channel line with uniform controls has single-element values in the table.
constexpr std::uint32_t Uniform = MIXERCONTROL_CONTROLF_UNIFORM;
// A selection list combines both flags: it holds several items, with one value per item and not
// one per item and channel. That is why the three-item "Source" starts with the three values 0, 1,
// 0.
constexpr std::uint32_t List = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
constexpr std::uint32_t Volume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr std::uint32_t Mute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr std::uint32_t Mux = MIXERCONTROL_CONTROLTYPE_MUX;
constexpr std::uint32_t MixerList = MIXERCONTROL_CONTROLTYPE_MIXER;
constexpr std::uint32_t SingleSelect = 0x70010000; // a list class control that is no MUX

// Destination 0: lines with volume and mute controls of every shape, no selection list.
// Destination 1: lines muted only through selection; "Others" (a list that is neither MUX nor
// MIXER) lists Aux, "Source" (a MUX) Mic, Line and Mono Mixer, "Monitor" (a MIXER) Mic and Aux.
// Destination 2: lines in a MIXER.
std::vector<MemoryMixer::Destination> Table() {
    // Positions in these lists are what the tests pass as destination and connection, so inserting
    // or reordering an entry changes the meaning of the case tables below. A destination's own
    // line is addressed with connection -1. Per-channel controls hold one value per channel, and a
    // multiple-item control holds items times channels, hence four values for two items on two
    // channels.
    return {
        {{"Master",
          MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
          2,
          {{"Volume", Volume, 0, {}, {50000, 50000}}}},
         {
             {"Stereo",
              MIXERLINE_COMPONENTTYPE_SRC_LINE,
              2,
              {{"Volume", Volume, 0, {}, {1000, 2000}}, {"Mute", Mute, 0, {}, {1, 1}}}},
             {"Mono",
              MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
              1,
              {{"Volume", Volume, 0, {}, {3000}}, {"Mute", Mute, 0, {}, {0}}}},
             {"Uniform",
              MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
              2,
              {{"Volume", Volume, Uniform, {}, {4000}}, {"Mute", Mute, Uniform, {}, {1}}}},
             {"Multiple",
              MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
              2,
              {{"Multi Volume", Volume, MIXERCONTROL_CONTROLF_MULTIPLE, {"a", "b"}, {7, 7, 7, 7}},
               {"Multi Mute", Mute, MIXERCONTROL_CONTROLF_MULTIPLE, {"a", "b"}, {1, 1, 1, 1}},
               {"Volume", Volume, 0, {}, {5000, 6000}}}},
             {"Bare", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED, 2},
         }},
        {{"Recording",
          MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
          2,
          {{"Volume", Volume, 0, {}, {30000, 30000}},
           {"Others", SingleSelect, List, {"Aux"}, {1}},
           {"Source", Mux, List, {"Mic", "Line", "Mono Mixer"}, {0, 1, 0}},
           {"Monitor", MixerList, List, {"Mic", "Aux"}, {1, 0}}}},
         {
             {"Mic",
              MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
              1,
              {{"Volume", Volume, 0, {}, {7000}}}},
             {"Line",
              MIXERLINE_COMPONENTTYPE_SRC_LINE,
              2,
              {{"Volume", Volume, 0, {}, {8000, 9000}}}},
             {"Mono Mixer",
              MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
              1,
              {{"Volume", Volume, 0, {}, {0}}}},
             {"Aux",
              MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
              2,
              {{"Volume", Volume, 0, {}, {100, 200}}}},
         }},
        {{"Mix",
          MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
          2,
          {{"Mixer", MixerList, List, {"A", "B"}, {1, 0}}}},
         {
             {"A", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2},
             {"B", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2},
         }},
    };
}

// What a read gives when neither volume nor mute could be had: left, right and mute are -1 and
// both unavailable flags are set. The field order follows the output arguments of ReadLineVolume:
// left, right, mute, stereo, volumeUnavailable, muteUnavailable, muteIsSelection.
constexpr LineVolume Nothing{-1, -1, -1, false, true, true, false};

// Tests that change how the device answers while the lists are being built must set the fault
// before their first call of Mixer(), because that call creates the component.
class AudioMixerTest : public ::testing::Test {
protected:
    // The success flag is checked here with a non-fatal expectation, so the caller still gets the
    // values and can compare them after a wrong result.
    LineVolume Read(int destination, int connection, bool expectedResult = true) {
        bool found = false;
        const LineVolume v = ReadLine(Mixer(), destination, connection, found);
        EXPECT_EQ(found, expectedResult);
        return v;
    }

    // A component as a run of the probe makes it: created afresh, so it sees earlier writes.
    TAudioMixer& Mixer() {
        // Created on first use and then kept, so one test works with one component until it resets
        // fMixer.
        if (!fMixer)
            fMixer = std::make_unique<TAudioMixer>(nullptr);
        return *fMixer;
    }

    // Declared before fMixer and therefore destroyed after it, so the device is still there when
    // the component lets go of it. The component is given only an owner, not this object. A test
    // that constructs another MemoryMixer expects components created afterwards to work with that
    // one.
    MemoryMixer fMemory{Table()};
    std::unique_ptr<TAudioMixer> fMixer;
};

// Walks the second destination in full, since it has the most controls and sources. The items must
// come in table order with their own numbers, because callers address lines by position.
TEST_F(AudioMixerTest, BuildsTheListsFromDeviceZero) {
    TAudioMixer& mixer = Mixer();
    EXPECT_EQ(mixer.DeviceCount(), 1);
    EXPECT_EQ(mixer.MixerId(), 0);

    const TMixerDestinations& destinations = mixer.Destinations();
    // The fatal form stops the test here if the count is wrong, since Item gives null outside the
    // list and the next line dereferences its result.
    ASSERT_EQ(destinations.Count(), 3);
    const TMixerDestination& recording = *destinations.Item(1);
    EXPECT_STREQ(recording.Line().szName, "Recording");
    EXPECT_EQ(recording.Line().dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(recording.Line().cConnections, 4u);
    ASSERT_EQ(recording.Controls().Count(), 4);
    EXPECT_EQ(recording.Controls().Item(2)->dwControlType, Mux);
    EXPECT_EQ(recording.Controls().Item(2)->cMultipleItems, 3u);

    const TMixerConnections& sources = recording.Connections();
    ASSERT_EQ(sources.Count(), 4);
    const char* names[] = {"Mic", "Line", "Mono Mixer", "Aux"};
    for (int c = 0; c < sources.Count(); ++c) {
        const MIXERLINE& line = sources.Item(c)->Line();
        EXPECT_STREQ(line.szName, names[c]);
        EXPECT_EQ(line.dwDestination, 1u);
        EXPECT_EQ(line.dwSource, static_cast<std::uint32_t>(c));
        EXPECT_EQ(sources.Item(c)->Controls().Count(), 1);
    }
    EXPECT_EQ(sources.Item(2)->Line().dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_ANALOG);
    // "Multiple" keeps all three of its controls in the list, although reading and writing the
    // volume pass over the two multiple-item ones.
    EXPECT_EQ(destinations.Item(0)->Connections().Item(3)->Controls().Count(), 3);
}

// The indices tried are the first ones past the end, such as 3 for three destinations, and -1.
// "Bare" has no controls, so even index 0 gives null there.
TEST_F(AudioMixerTest, IndicesOutsideAListGiveNoItem) {
    const TMixerDestinations& destinations = Mixer().Destinations();
    const TMixerDestination& master = *destinations.Item(0);
    EXPECT_EQ(destinations.Item(3), nullptr);
    EXPECT_EQ(destinations.Item(-1), nullptr);
    EXPECT_EQ(master.Connections().Item(5), nullptr);
    EXPECT_EQ(master.Controls().Item(1), nullptr);
    EXPECT_EQ(master.Connections().Item(4)->Controls().Item(0), nullptr);
}

// An unreadable line leaves no gap: the items after it move up. Without "Mono", "Uniform" goes
// from index 1 + 1 to 1, and four of the five sources remain. Losing the own line of destination 1
// drops that whole destination, so "Mix" goes from index 2 to 1.
TEST_F(AudioMixerTest, LinesWhoseRecordCannotBeReadAreLeftOut) {
    fMemory.SetFault({0, 1}, Fault::Unreadable);
    fMemory.SetFault({1, -1}, Fault::Unreadable);
    const TMixerDestinations& destinations = Mixer().Destinations();
    ASSERT_EQ(destinations.Count(), 2);
    EXPECT_STREQ(destinations.Item(1)->Line().szName, "Mix");
    const TMixerConnections& sources = destinations.Item(0)->Connections();
    ASSERT_EQ(sources.Count(), 4);
    EXPECT_STREQ(sources.Item(1)->Line().szName, "Uniform");
}

// The name field is not terminated when 64 or more characters are supplied. The comparison
// therefore builds its string from an explicit length; a comparison that looks for a zero would
// run past the field.
TEST_F(AudioMixerTest, ALongNameFillsAllSixtyFourCharactersWithoutAZero) {
    const std::string name(70, 'M');
    MemoryMixer memory(
        std::vector<MemoryMixer::Destination>{{{name, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS}}});
    TAudioMixer mixer(nullptr);
    const MIXERLINE& line = mixer.Destinations().Item(0)->Line();
    EXPECT_EQ(std::string(line.szName, sizeof line.szName), name.substr(0, 64));
}

// The first pass has one device that will not open, the second has no device. DeviceCount tells
// them apart, while MixerId is -1 and the list empty in both. A local component is made in each
// pass because the fixture's would keep the state of the first.
TEST_F(AudioMixerTest, WithoutADeviceOrWhenDeviceZeroWillNotOpenTheListIsEmpty) {
    for (bool openable : {false, true}) {
        SCOPED_TRACE(openable ? "no device" : "device 0 cannot be opened");
        fMemory.SetDeviceCount(openable ? 0 : 1);
        fMemory.SetOpenable(openable);
        TAudioMixer mixer(nullptr);
        EXPECT_EQ(mixer.DeviceCount(), openable ? 0 : 1);
        EXPECT_EQ(mixer.MixerId(), -1);
        EXPECT_EQ(mixer.Destinations().Count(), 0);
        EXPECT_EQ(mixer.Destinations().Item(0), nullptr);
        int left = 0, right = 0, mute = 0;
        bool stereo, volumeUnavailable, muteUnavailable, muteIsSelection;
        EXPECT_FALSE(mixer.ReadLineVolume(0, 0, left, right, mute, stereo, volumeUnavailable,
                                          muteUnavailable, muteIsSelection));
        EXPECT_FALSE(mixer.WriteLineVolume(0, 0, 1, 1, 1));
    }
}

// The pointer is not kept because the QObject parent owns the component and deletes it. The count
// of open devices shows that the handle is held between calls and closed by the destructor.
TEST_F(AudioMixerTest, TheDeviceStaysOpenUntilTheComponentIsReleasedWithItsOwner) {
    auto owner = std::make_unique<QObject>();
    new TAudioMixer(owner.get());
    EXPECT_EQ(fMemory.OpenDevices(), 1);
    owner.reset();
    EXPECT_EQ(fMemory.OpenDevices(), 0);
}

struct ReadCase {
    const char* what;
    int destination, connection;
    LineVolume expected;
};

TEST_F(AudioMixerTest, ReadLineVolume) {
    // The list cases depend on control order. Mic is absent from "Others", so "Source" decides:
    // its value 0 gives mute 0, although "Monitor" has Mic at 1. Aux is found in "Others" with 1,
    // so its 0 in "Monitor" does not count. With muteIsSelection set, a mute of 1 means selected.
    const ReadCase cases[] = {
        {"stereo volume and mute", 0, 0, {1000, 2000, 1, true, false, false, false}},
        {"mono line: one channel", 0, 1, {3000, 3000, 0, false, false, false, false}},
        {"uniform controls: one channel", 0, 2, {4000, 4000, 1, false, false, false, false}},
        {"multiple-item controls passed over", 0, 3, {5000, 6000, -1, true, false, true, false}},
        {"no controls", 0, 4, Nothing},
        {"first list that lists the line: the MUX",
         1,
         0,
         {7000, 7000, 0, false, false, false, true}},
        {"selected in the MUX", 1, 1, {8000, 9000, 1, true, false, false, true}},
        {"any list control counts", 1, 3, {100, 200, 1, true, false, false, true}},
        {"selected in a MIXER", 2, 0, {-1, -1, 1, false, true, false, true}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.destination, c.connection), c.expected);
    }
}

TEST_F(AudioMixerTest, ReadingALineThatDoesNotExistFails) {
    // Connection -1 fails too: it names a destination's own line in the fault and write records,
    // but cannot be used to read that line's volume.
    const std::pair<int, int> missing[] = {{3, 0}, {-1, 0}, {0, 5}, {0, -1}};
    for (auto [destination, connection] : missing)
        EXPECT_EQ(Read(destination, connection, false), Nothing);
}

// The selection lists belong to the destination's line, so a failure at {1, -1} costs source 1 its
// mute but not its volume. The second fault is set after the component exists and still takes
// effect. Both calls on {0, 0} succeed with nothing read or written: the result tells whether the
// line exists, not whether a control was reached.
TEST_F(AudioMixerTest, ControlsThatCannotBeReadArePassedOver) {
    fMemory.SetFault({1, -1}, Fault::Fail);
    EXPECT_EQ(Read(1, 1), (LineVolume{8000, 9000, -1, true, false, true, false}));
    fMemory.SetFault({0, 0}, Fault::Fail);
    EXPECT_EQ(Read(0, 0), Nothing);
    EXPECT_TRUE(Mixer().WriteLineVolume(0, 0, 1, 1, 1));
    EXPECT_EQ(fMemory.Writes(), Writes{});
}

TEST_F(AudioMixerTest, AThrowingDriverReachesTheCaller) {
    fMemory.SetFault({0, 1}, Fault::Throw);
    int left, right, mute;
    bool stereo, volumeUnavailable, muteUnavailable, muteIsSelection;
    EXPECT_THROW(Mixer().ReadLineVolume(0, 1, left, right, mute, stereo, volumeUnavailable,
                                        muteUnavailable, muteIsSelection),
                 std::runtime_error);
    EXPECT_THROW(Mixer().WriteLineVolume(0, 1, 1, 1, 1), std::runtime_error);
}

// A value of -1 for left, right or mute means leave alone, with one exception: right -1 beside a
// valid left takes the left value. The expected writes are compared in order, volume before mute
// or selection.
struct WriteCase {
    const char* what;
    int destination, connection, left, right, mute;
    Writes expected;
};

TEST_F(AudioMixerTest, WriteLineVolume) {
    // Writing picks its list by a stricter rule than reading. Aux reads its state from "Others",
    // but a write considers only a MUX or MIXER, stops at "Source", which does not list Aux, and
    // changes nothing while still returning true. In a MUX, selecting item 2 turns {0, 1, 0} into
    // {0, 0, 1}; in a MIXER, selecting item 1 turns {1, 0} into {1, 1}.
    const WriteCase cases[] = {
        {"volume and mute",
         0,
         0,
         42600,
         42600,
         0,
         {{{0, 0}, "Volume", {42600, 42600}}, {{0, 0}, "Mute", {0, 0}}}},
        {"right -1 is left", 0, 0, 100, -1, -1, {{{0, 0}, "Volume", {100, 100}}}},
        {"left -1 leaves the volume alone", 0, 0, -1, 500, 1, {{{0, 0}, "Mute", {1, 1}}}},
        {"all -1: nothing", 0, 0, -1, -1, -1, {}},
        {"mono line", 0, 1, 65535, 1, 1, {{{0, 1}, "Volume", {65535}}, {{0, 1}, "Mute", {1}}}},
        {"uniform: left only", 0, 2, 10, 20, 0, {{{0, 2}, "Volume", {10}}, {{0, 2}, "Mute", {0}}}},
        {"multiple-item controls untouched; no list to select in",
         0,
         3,
         1,
         2,
         1,
         {{{0, 3}, "Volume", {1, 2}}}},
        {"no controls", 0, 4, 1, 1, 1, {}},
        {"MUX: selected alone",
         1,
         2,
         65535,
         65535,
         1,
         {{{1, 2}, "Volume", {65535}}, {{1, -1}, "Source", {0, 0, 1}}}},
        {"MUX: deselected leaves nothing selected",
         1,
         1,
         -1,
         -1,
         0,
         {{{1, -1}, "Source", {0, 0, 0}}}},
        {"not listed in the first MUX or MIXER: no other list is tried", 1, 3, -1, -1, 0, {}},
        {"MIXER: the others are kept", 2, 1, -1, -1, 1, {{{2, -1}, "Mixer", {1, 1}}}},
        {"MIXER: deselected", 2, 0, -1, -1, 0, {{{2, -1}, "Mixer", {0, 0}}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case restores the starting values and empties the write log, so
        // the cases don't depend on their order.
        MemoryMixer memory(Table());
        TAudioMixer mixer(nullptr);
        EXPECT_TRUE(mixer.WriteLineVolume(c.destination, c.connection, c.left, c.right, c.mute));
        EXPECT_EQ(memory.Writes(), c.expected);
    }
}

TEST_F(AudioMixerTest, WritingALineThatDoesNotExistFails) {
    EXPECT_FALSE(Mixer().WriteLineVolume(3, 0, 1, 1, 1));
    EXPECT_FALSE(Mixer().WriteLineVolume(0, 5, 1, 1, 1));
    EXPECT_EQ(fMemory.Writes(), Writes{});
}

TEST_F(AudioMixerTest, AFreshComponentReadsBackWhatWasWritten) {
    Mixer().WriteLineVolume(1, 2, 65535, 65535, 1);
    // Dropping the component makes the next Read build a new one, so the values must come from the
    // device and not from anything the old component remembered.
    fMixer.reset();
    EXPECT_EQ(Read(1, 2), (LineVolume{65535, 65535, 1, false, false, false, true}));
    // Selecting "Mono Mixer" in the MUX also deselected "Line", which started at 1.
    EXPECT_EQ(Read(1, 1).mute, 0);
}

} // namespace
