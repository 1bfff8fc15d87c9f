// The test card: an ALSA control plugin built for the tests, offered as the control devices
// "testcard" and "testcard_inputsource" by a configuration file that this process adds to ALSA's
// own (ALSA_CONFIG_PATH, the stock file first, so "default" stays what it was). Each TestCard gives
// the card a fresh state for its lifetime, kept in a file, so that whatever is written through one
// handle shows in every handle opened later, in this process or another.
#pragma once

#include <QTemporaryDir>

#include <string>

class TestCard {
public:
    // "Capture Source" control: Master, PCM, Line (playback and capture), Mic, Mono Mixer
    // (capture), Capture.
    static constexpr const char* CaptureSource = "testcard";
    // "Input Source" control naming Mic, Line and "Mono Mixer": Master, Line, Mic, Capture.
    static constexpr const char* InputSource = "testcard_inputsource";

    TestCard();
    ~TestCard();
    TestCard(const TestCard&) = delete;
    TestCard& operator=(const TestCard&) = delete;

private:
    QTemporaryDir FState;
};
