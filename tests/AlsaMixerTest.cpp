// The ALSA mixer driver through alsa-lib itself: against the test card (an ALSA control plugin)
// for the mapping and the round trips, and against the private sound server's own mixer.
#include "platform/mixer/AlsaMixer.h"
#include "platform/mixer/AudioMixer.h"

#include "LineVolume.h"
#include "TestCard.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Flags as they stand in the expected tables: 0 means a value for each channel, Uniform one value
// for the whole line.
constexpr std::uint32_t Uniform = MIXERCONTROL_CONTROLF_UNIFORM;
// The selection list is uniform across channels and holds one setting per item, so its flags
// combine both bits.
constexpr std::uint32_t List = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
constexpr std::uint32_t Volume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr std::uint32_t Mute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr std::uint32_t Mux = MIXERCONTROL_CONTROLTYPE_MUX;

// A control's raw values; a control that cannot be read fails the test.
std::vector<long> Raw(const char* device, const char* name) {
    // The tests expect at least one value of each control they name, so an empty vector can only
    // mean a failed read. It is reported here and still returned, and the caller's comparison then
    // fails too.
    std::vector<long> values = TestCard::Raw(device, name);
    if (values.empty())
        ADD_FAILURE() << "cannot read " << name << " of " << device;
    return values;
}

// Reads one line through the given component. A line that is not found fails the test without
// ending it, so the caller still gets a value to compare.
LineVolume Read(TAudioMixer& mixer, int destination, int connection) {
    bool found = false;
    const LineVolume v = ReadLine(mixer, destination, connection, found);
    EXPECT_TRUE(found);
    return v;
}

// What a line looks like: its record's main fields and its controls' types and flags.
struct Shape {
    std::string name;
    std::uint32_t type, channels;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> controls;
    // Compares the controls in order as well, so a volume listed after its mute counts as a
    // different shape.
    bool operator==(const Shape&) const = default;
};

// Lets gtest print shapes when a comparison fails. Types and flags come out in hex, and the stream
// is set back to decimal each time because std::hex sticks.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    out << "{" << s.name << ", type " << std::hex << s.type << ", " << std::dec << s.channels
        << " channels,";
    for (auto [type, flags] : s.controls)
        out << " " << std::hex << type << "/" << flags << std::dec;
    return out << "}";
}

// Copies what it needs out of the line and its controls, so a shape stays valid after the mixer it
// came from is gone.
Shape ShapeOf(const MIXERLINE& line, const TMixerControls& controls) {
    Shape shape{line.szName, line.dwComponentType, line.cChannels, {}};
    for (int i = 0; i < controls.Count(); ++i)
        shape.controls.emplace_back(controls.Item(i)->dwControlType, controls.Item(i)->fdwControl);
    return shape;
}

// All lines of the component, destinations first in each group, in walk order.
std::vector<Shape> Shapes(const TAudioMixer& mixer) {
    // Flattens the tree: each destination is followed by its own connections, so a source that
    // feeds both playback and recording appears twice, as Line does on the first card.
    std::vector<Shape> shapes;
    for (int d = 0; d < mixer.Destinations().Count(); ++d) {
        const TMixerDestination& destination = *mixer.Destinations().Item(d);
        shapes.push_back(ShapeOf(destination.Line(), destination.Controls()));
        for (int c = 0; c < destination.Connections().Count(); ++c) {
            const TMixerConnection& source = *destination.Connections().Item(c);
            shapes.push_back(ShapeOf(source.Line(), source.Controls()));
        }
    }
    return shapes;
}

// The selection list's items as (name, index of the connection whose line id they carry).
std::vector<std::pair<std::string, int>> SelectionItems(MixerDriver& driver,
                                                        const TMixerDestination& destination) {
    // Opens a device of its own, because the item texts are asked of the driver's device and not
    // of the component.
    std::unique_ptr<MixerDevice> device = driver.Open(0);
    // Relies on the selection list being the destination's last control, as in the expected shapes
    // (Volume, Mute, Mux). The destination must have at least one control.
    const MIXERCONTROL* list = destination.Controls().Item(destination.Controls().Count() - 1);
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts;
    EXPECT_TRUE(device->GetControlListText(*list, texts));
    EXPECT_EQ(texts.size(), list->cMultipleItems);
    std::vector<std::pair<std::string, int>> items;
    for (const auto& text : texts) {
        // Stays -1 when no connection has the item's line id, so an item that points nowhere shows
        // up in the comparison.
        int connection = -1;
        for (int c = 0; c < destination.Connections().Count(); ++c)
            if (destination.Connections().Item(c)->Line().dwLineID == text.dwParam1)
                connection = c;
        items.emplace_back(text.szName, connection);
    }
    return items;
}

// Runs each test against the test card, with the driver installed globally so that every
// TAudioMixer built in the test picks it up. The driver is uninstalled in TearDown, before the
// members are destroyed.
class AlsaMixerTest : public ::testing::Test {
protected:
    void SetUp() override { Use(TestCard::CaptureSource); }
    void TearDown() override { SetMixerDriver(nullptr); }

    // Switches to another control device. Call it before building a TAudioMixer or opening a
    // device, since assigning fDriver destroys the driver in use until then. Only the pointer to
    // the name is kept, so the name must outlive the fixture.
    void Use(const char* device) {
        fDevice = device;
        fDriver = std::make_unique<AlsaMixerDriver>(device);
        SetMixerDriver(fDriver.get());
    }

    // The leading :: is needed: inside the class the plain name would find this member, not the
    // helper above.
    std::vector<long> Raw(const char* control) { return ::Raw(fDevice, control); }

    // A read as a later run of the probe would see it: through a component of its own.
    LineVolume ReadAfresh(int destination, int connection) {
        // Reads what the card holds, so a value that only the writing component remembered would
        // not pass.
        TAudioMixer mixer(nullptr);
        return Read(mixer, destination, connection);
    }

    // Declared before the driver, so the card is set up first and torn down last.
    TestCard fCard;
    const char* fDevice = nullptr;
    std::unique_ptr<AlsaMixerDriver> fDriver;
};

TEST_F(AlsaMixerTest, TheCardIsALineMixerWithPlaybackAndRecording) {
    TAudioMixer mixer(nullptr);
    EXPECT_EQ(mixer.DeviceCount(), 1);
    EXPECT_EQ(mixer.MixerId(), 0);
    // Mono Mixer shows that channels and values are separate matters: the line has two channels,
    // but its volume is a single raw value and therefore Uniform.
    const std::vector<Shape> expected = {
        {"Master", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {{Volume, 0}, {Mute, Uniform}}},
        {"PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, {{Volume, 0}, {Mute, 0}}},
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {{Volume, 0}, {Mute, 0}}},
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, {{Volume, Uniform}, {Mute, Uniform}}},
        {"Capture", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {{Volume, 0}, {Mute, 0}, {Mux, List}}},
        // The capture switches of the "Capture Source" items select; they are no mute controls.
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {{Volume, 0}}},
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 2, {}},
        {"Mono Mixer", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2, {{Volume, Uniform}}},
    };
    EXPECT_EQ(Shapes(mixer), expected);

    // Destination 0 is playback and 1 is recording; the tests below use these numbers directly.
    const TMixerDestination& recording = *mixer.Destinations().Item(1);
    EXPECT_EQ(recording.Line().dwDestination, 1u);
    EXPECT_EQ(recording.Connections().Item(2)->Line().dwDestination, 1u);
    using Items = std::vector<std::pair<std::string, int>>;
    // Each pair is an item's text and the connection it selects. On this card the list runs in
    // connection order, although the card's own enumeration has Line as item 1.
    EXPECT_EQ(SelectionItems(*fDriver, recording),
              (Items{{"Line", 0}, {"Mic", 1}, {"Mono Mixer", 2}}));
}

TEST_F(AlsaMixerTest, AnInputSourceEnumerationIsTheSelectionList) {
    Use(TestCard::InputSource);
    TAudioMixer mixer(nullptr);
    const std::vector<Shape> expected = {
        {"Master", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {{Volume, 0}, {Mute, Uniform}}},
        {"Capture", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {{Volume, 0}, {Mute, 0}, {Mux, List}}},
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {{Volume, 0}, {Mute, 0}}},
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, {{Volume, Uniform}}},
        // An item that names no element is a line of its own, reachable only by selection.
        {"Mono Mixer", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 1, {}},
    };
    EXPECT_EQ(Shapes(mixer), expected);
    using Items = std::vector<std::pair<std::string, int>>;
    // Here item and connection numbers differ: the first item, Mic, selects connection 1, and
    // Line, the second, selects connection 0.
    EXPECT_EQ(SelectionItems(*fDriver, *mixer.Destinations().Item(1)),
              (Items{{"Mic", 1}, {"Line", 0}, {"Mono Mixer", 2}}));
}

// left and right are written, raw is what the card must then hold (one entry for a single-valued
// control), and readLeft and readRight are what comes back after rounding to a step.
struct VolumeCase {
    const char* what;
    int destination, connection, left, right;
    const char* control;
    std::vector<long> raw;
    int readLeft, readRight;
};

// Writing rounds v * max / 65535 and reading rounds raw * 65535 / max. With a maximum of 31, 42600
// gives 20.15, so step 20, which reads back as 42281. With 255, 1000 gives 3.89, so step 4, which
// reads back as 1028. A uniform control takes the left value, not the mean: 65535 and 0 give 31.
TEST_F(AlsaMixerTest, VolumesMapLinearlyOntoEachElementsRange) {
    const VolumeCase cases[] = {
        {"full and none", 0, 1, 65535, 0, "Line Playback Volume", {31, 0}, 65535, 0},
        {"between steps: nearest step",
         0,
         1,
         42600,
         42600,
         "Line Playback Volume",
         {20, 20},
         42281,
         42281},
        {"range 0-255", 0, 0, 42600, 1000, "PCM Playback Volume", {166, 4}, 42662, 1028},
        {"mono", 0, 2, 32768, 32768, "Mic Playback Volume", {16}, 33825, 33825},
        {"uniform: left only", 1, 2, 65535, 0, "Mono Mixer Capture Volume", {31}, 65535, 65535},
        {"capture side", 1, 0, 0, 65535, "Line Capture Volume", {0, 31}, 0, 65535},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TAudioMixer mixer(nullptr);
        // The -1 leaves the mute control alone, so only the volume is under test.
        EXPECT_TRUE(mixer.WriteLineVolume(c.destination, c.connection, c.left, c.right, -1));
        EXPECT_EQ(Raw(c.control), c.raw);
        const LineVolume read = ReadAfresh(c.destination, c.connection);
        EXPECT_EQ(read.left, c.readLeft);
        EXPECT_EQ(read.right, c.readRight);
    }
}

TEST_F(AlsaMixerTest, ASwitchIsTheLinesMuteControl) {
    TAudioMixer mixer(nullptr);
    for (int mute : {0, 1}) {
        SCOPED_TRACE(mute);
        mixer.WriteLineVolume(0, 1, -1, -1, mute);
        // An ALSA switch is 1 when sound passes, the reverse of mute, and both channels are set
        // together.
        EXPECT_EQ(Raw("Line Playback Switch"), (std::vector<long>{!mute, !mute}));
        // 16912 is step 8 of 31 (8 * 65535 / 31 = 16912.3): passing -1 for both volumes left the
        // step where it was.
        EXPECT_EQ(ReadAfresh(0, 1), (LineVolume{16912, 16912, mute, true, false, false, false}));
    }
}

// Connections of the recording destination on the "Capture Source" card.
constexpr int Line = 0, Mic = 1, MonoMixer = 2;

// These recording lines have no mute control, so the mute argument and the mute field carry the
// selection instead: 1 is selected, 0 is not.
TEST_F(AlsaMixerTest, TheCaptureSourceGroupSelectsOneLine) {
    EXPECT_EQ(ReadAfresh(1, Mic).mute, 1) << "the card starts with Mic chosen";

    TAudioMixer mixer(nullptr);
    mixer.WriteLineVolume(1, MonoMixer, 65535, 65535, 1);
    // The raw value is the enumeration's item number, held once per channel. It is not the
    // connection number: Line is connection 0 but item 1 further down.
    EXPECT_EQ(Raw("Capture Source"), (std::vector<long>{2, 2}));
    EXPECT_EQ(Raw("Mono Mixer Capture Volume"), (std::vector<long>{31}));
    EXPECT_EQ(ReadAfresh(1, MonoMixer), (LineVolume{65535, 65535, 1, false, false, false, true}));
    EXPECT_EQ(ReadAfresh(1, Mic).mute, 0);

    // Selecting Line also turns its own capture switch on; the component that wrote sees the
    // change on the other items at once.
    mixer.WriteLineVolume(1, Line, -1, -1, 1);
    EXPECT_EQ(Raw("Capture Source"), (std::vector<long>{1, 1}));
    EXPECT_EQ(Raw("Line Capture Switch"), (std::vector<long>{1, 1}));
    // Reads through the component that wrote, not afresh, to show that its own view follows the
    // change.
    EXPECT_EQ(Read(mixer, 1, MonoMixer).mute, 0);
    EXPECT_EQ(Read(mixer, 1, Line).mute, 1);

    // Deselecting turns the switch off; the enumeration keeps its choice.
    mixer.WriteLineVolume(1, Line, -1, -1, 0);
    EXPECT_EQ(Raw("Line Capture Switch"), (std::vector<long>{0, 0}));
    EXPECT_EQ(Raw("Capture Source"), (std::vector<long>{1, 1}));
    // The enumeration still names Line, yet the line reads as not selected: with a capture switch
    // present, both must agree.
    EXPECT_EQ(ReadAfresh(1, Line).mute, 0);
}

TEST_F(AlsaMixerTest, TheInputSourceEnumerationSelectsByItem) {
    Use(TestCard::InputSource);
    constexpr int InputLine = 0, InputMonoMixer = 2;
    TAudioMixer mixer(nullptr);
    mixer.WriteLineVolume(1, InputMonoMixer, 65535, 65535, 1);
    EXPECT_EQ(Raw("Input Source"), (std::vector<long>{2}));
    // Mono Mixer has no volume control here, so the 65535 written has nowhere to go and both sides
    // read -1.
    EXPECT_EQ(ReadAfresh(1, InputMonoMixer), (LineVolume{-1, -1, 1, false, true, false, true}));

    // An enumeration always has one item chosen: deselecting leaves it as it is.
    mixer.WriteLineVolume(1, InputMonoMixer, 0, 0, 0);
    EXPECT_EQ(Raw("Input Source"), (std::vector<long>{2}));

    // Line has a switch of its own, which is its mute control; the selection stays.
    mixer.WriteLineVolume(1, InputLine, -1, -1, 1);
    EXPECT_EQ(Raw("Line Capture Switch"), (std::vector<long>{0, 0}));
    EXPECT_EQ(Raw("Input Source"), (std::vector<long>{2}));
}

// A bad device name is no error when the driver is built; it shows as a count of zero and a null
// device. The component can still be built, with id -1 and no destinations, so loops over its
// lines simply do not run.
TEST_F(AlsaMixerTest, AControlDeviceThatDoesNotOpenIsNoMixerDevice) {
    Use("tonvale_no_such_device");
    EXPECT_EQ(fDriver->DeviceCount(), 0u);
    EXPECT_EQ(fDriver->Open(0), nullptr);
    TAudioMixer mixer(nullptr);
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_EQ(mixer.Destinations().Count(), 0);
}

// Master has only a switch, so PCM is what the output volume moves: the destination's own
// element. The card's other outputs are no lines either; what feeds them is.
TEST_F(AlsaMixerTest, TheOutputAndTheOtherOutputsAreNoSourceLines) {
    Use(TestCard::SwitchMaster);
    TAudioMixer mixer(nullptr);
    // PCM is a source line on the first card; as the destination here it is not listed again among
    // the connections. Front Mic stays a source although Front alone is an output.
    const std::vector<Shape> expected = {
        {"PCM", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {{Volume, 0}, {Mute, 0}}},
        {"Front Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 2, {{Volume, 0}}},
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, {{Volume, 0}, {Mute, 0}}},
        {"Capture", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {{Volume, 0}}},
    };
    EXPECT_EQ(Shapes(mixer), expected);
}

// A surround output takes left on its left side, right on its right side, and their mean on the
// centre and LFE channels.
TEST_F(AlsaMixerTest, ASurroundDestinationIsSetBySide) {
    Use(TestCard::SixChannel);
    TAudioMixer mixer(nullptr);
    const TMixerDestination& output = *mixer.Destinations().Item(0);
    ASSERT_STREQ(output.Line().szName, "Master");
    // Goes to the device because the destination's own volume is wanted, while WriteLineVolume
    // addresses a connection.
    std::unique_ptr<MixerDevice> device = fDriver->Open(0);
    ASSERT_TRUE(device->SetControlDetails(*output.Controls().Item(0), {65535, 0}));
    // Two values spread over six channels: front left and right, rear left and right, then centre
    // and LFE. The mean of 65535 and 0 is 32767.5, which maps to 127.5 and rounds to 128; a mean
    // cut to 32767 would give 127.
    EXPECT_EQ(Raw("Master Playback Volume"), (std::vector<long>{255, 0, 255, 0, 128, 128}));
}

// The pairs show that one word does not decide: Line Out is an output but Line is not, and Bass
// Speaker is one but PC Speaker is not. An empty name is no output.
TEST(AlsaOutputNameTest, OutputsAreToldFromSourcesByName) {
    const std::pair<const char*, bool> cases[] = {
        {"Master", true},     {"Headphone", true},   {"Speaker", true},     {"Front", true},
        {"Surround", true},   {"Center", true},      {"LFE", true},         {"Side", true},
        {"Line Out", true},   {"IEC958", true},      {"Master Mono", true}, {"Bass Speaker", true},
        {"Front Mic", false}, {"Rear Mic", false},   {"PC Speaker", false}, {"Line", false},
        {"PCM", false},       {"Mono Mixer", false}, {"CD", false},         {"", false},
    };
    for (auto [name, output] : cases)
        EXPECT_EQ(IsAlsaOutputName(name), output) << name;
}

// Near misses matter here: Phone has a type but Headphone has none, and neither Speaker nor Mono
// is enough by itself. Mono Mixer in capitals gives the same type, and an empty name is undefined.
TEST(AlsaComponentTypeTest, TheNameGivesTheSourceType) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Front Mic Boost", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
        {"Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"Phone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
        {"PC Speaker", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"Beep", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
        {"Synth", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
        {"PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"Mono Mixer", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {"MONO MIXER", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {"Stereo Mix", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {"Headphone", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"Speaker", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"Mono", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
    };
    for (auto [name, type] : cases)
        EXPECT_EQ(AlsaComponentType(name), type) << name;
}

// The private sound server's "default" control device: only Master and Capture.
class AlsaMixerServerTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running. No driver is installed here, so a
    // TAudioMixer runs on the one used when none has been set.
    void SetUp() override {
        if (!std::getenv("TONVALE_SOUND_SERVER"))
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
    }
};

TEST_F(AlsaMixerServerTest, TheServersMixerHasTwoDestinationsAndNoSourceLines) {
    TAudioMixer mixer(nullptr);
    EXPECT_EQ(mixer.DeviceCount(), 1);
    EXPECT_EQ(mixer.MixerId(), 0);
    const std::vector<Shape> expected = {
        {"Master", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {{Volume, 0}, {Mute, Uniform}}},
        {"Capture", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {{Volume, 0}, {Mute, Uniform}}},
    };
    EXPECT_EQ(Shapes(mixer), expected);
    // The destination has no connection 0, so the write must report false.
    EXPECT_FALSE(mixer.WriteLineVolume(0, 0, 42600, 42600, 0));
}

TEST_F(AlsaMixerServerTest, TheServersVolumeRoundTripsAndTheMixerStaysUsable) {
    AlsaMixerDriver driver;
    std::unique_ptr<MixerDevice> device = driver.Open(0);
    ASSERT_NE(device, nullptr);
    MIXERLINE master{};
    ASSERT_TRUE(device->GetDestinationLine(0, master));
    std::vector<MIXERCONTROL> controls;
    // Needs the line record filled in by the call before it, which tells the device whose controls
    // to list.
    ASSERT_TRUE(device->GetLineControls(master, controls));
    // at() throws on an empty list, which fails the test instead of reading past the end.
    ASSERT_EQ(controls.at(0).dwControlType, Volume);

    std::vector<std::int32_t> before, after;
    // Kept so that the server's volume can be put back for whatever runs next against it.
    ASSERT_TRUE(device->GetControlDetails(controls[0], before));
    ASSERT_TRUE(device->SetControlDetails(controls[0], {42600, 21300}));
    ASSERT_TRUE(device->GetControlDetails(controls[0], after));
    // An exact match needs finer steps than the test card's 0-31 range, where 42600 came back as
    // 42281. The unequal sides also show that the channels are neither swapped nor merged.
    EXPECT_EQ(after, (std::vector<std::int32_t>{42600, 21300}));
    // Still reached when the comparison above fails, since EXPECT does not end the test.
    EXPECT_TRUE(device->SetControlDetails(controls[0], before));
    // Closes the device first, so the component below has to open the mixer anew after the writes.
    device.reset();

    TAudioMixer mixer(nullptr);
    EXPECT_EQ(mixer.Destinations().Count(), 2);
}

} // namespace
