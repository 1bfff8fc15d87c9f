// What a sound server offers to record from, asked once through libpulse: PulseAudio, or
// PipeWire's PulseAudio-compatible server. The question is bounded, so that start-up never hangs
// on a server: one that has not answered within the timeout (stalled, or stuck authorising) is
// told apart from none at all (nothing listening). Never starts a server of its own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct SoundServerSources {
    // None: nothing listens, or the server refused us. Silent: it took the connection but gave no
    // complete answer within the timeout.
    enum class Server { None, Silent, Answers };
    Server server = Server::None;
    std::string defaultSink;        // empty when the server has no output
    std::vector<std::string> names; // its sources, as `pactl list short sources` names them
};

SoundServerSources
AskSoundServerSources(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace platform
