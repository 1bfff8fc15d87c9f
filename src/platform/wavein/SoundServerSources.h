// What a sound server offers to record from, asked once through libpulse: PulseAudio, or
// PipeWire's PulseAudio-compatible server. The question is bounded: a server that has not answered
// within the timeout (stalled, or stuck authorising) counts as none, so that start-up never hangs
// on it. Never starts a server of its own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct SoundServerSources {
    bool serverAnswers = false;
    std::string defaultSink;        // empty when the server has no output
    std::vector<std::string> names; // its sources, as `pactl list short sources` names them
};

SoundServerSources
AskSoundServerSources(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace platform
