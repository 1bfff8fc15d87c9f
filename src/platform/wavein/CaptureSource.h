// What waveInOpen captures from. The program sets it once, before the window opens its device;
// every driver reads it when it opens one. By default it is the system's default input.
#pragma once

#include <string>

namespace platform {

struct CaptureSource {
    enum class Kind {
        DefaultInput,  // the sound server's default source, or ALSA's "default" PCM
        DefaultOutput, // the monitor of the sound server's default sink (needs a server)
        Named,         // a sound server's source by name, or, with no server, an ALSA PCM name
    };
    Kind kind = Kind::DefaultInput;
    std::string name; // for Named only
};

void SetCaptureSource(CaptureSource source);
const CaptureSource& CurrentCaptureSource();

} // namespace platform
