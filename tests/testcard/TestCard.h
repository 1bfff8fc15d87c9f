// The test card: an ALSA control plugin built for the tests, offered as the control devices
// "testcard" and "testcard_inputsource" by a configuration file that this process adds to ALSA's
// own (ALSA_CONFIG_PATH, the stock file first, so "default" stays what it was). Each TestCard gives
// the card a fresh state for its lifetime, kept in a file, so that whatever is written through one
// handle shows in every handle opened later, in this process or another.
#pragma once

#include <QTemporaryDir>

#include <string>
#include <vector>

class TestCard {
public:
    // "Capture Source" control: Master, PCM, Line (playback and capture), Mic, Mono Mixer
    // (capture), Capture.
    static constexpr const char* CaptureSource = "testcard";
    // "Input Source" control naming Mic, Line and "Mono Mixer": Master, Line, Mic, Capture.
    static constexpr const char* InputSource = "testcard_inputsource";
    // A Master with only a switch, so PCM is the output; Headphone, Speaker, Front, Surround,
    // Center, LFE, Side and Line Out outputs; Line and Front Mic playback sources; Capture.
    static constexpr const char* SwitchMaster = "testcard_switchmaster";
    // A 6-channel Master at (128, 128, 100, 100, 100, 100) of 255; a stereo Line.
    static constexpr const char* SixChannel = "testcard_sixchannel";

    TestCard();
    ~TestCard();

    // Makes `device` ALSA's default control device for the rest of this process, with no sound
    // server reachable (which would otherwise take the default over); false when the default is
    // then not this card, so that a test never writes to a real mixer.
    bool MakeDefault(const char* device);

    // A control's raw values, read through alsa-lib's control interface.
    static std::vector<long> Raw(const char* device, const char* control);
    TestCard(const TestCard&) = delete;
    TestCard& operator=(const TestCard&) = delete;

private:
    QTemporaryDir FState;
};
