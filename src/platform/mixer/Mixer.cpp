/*
 * Chooses the driver that mixer components use and provides two small helpers for the mixer
 * records.
 */
#include "platform/mixer/Mixer.h"

#include "platform/mixer/AlsaMixer.h"

#include <cstring>

namespace platform {

std::uint32_t ControlChannels(const MIXERLINE& line, const MIXERCONTROL& control) {
    if ((control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) || line.cChannels <= 1)
        return 1;
    return line.cChannels;
}

void SetMixerName(char (&field)[MIXER_LONG_NAME_CHARS], const char* name) {
    // A name of 64 characters or more leaves the field without a terminating zero.
    std::strncpy(field, name, MIXER_LONG_NAME_CHARS);
}

namespace {

// Not owned: whoever installs a driver keeps it alive while it is installed.
MixerDriver* installedDriver = nullptr;

MixerDriver& AlsaDriver() {
    // Built at the first use, so an installed driver can spare it altogether.
    static AlsaMixerDriver driver;
    return driver;
}

} // namespace

void SetMixerDriver(MixerDriver* driver) {
    installedDriver = driver;
}

MixerDriver& CurrentMixerDriver() {
    return installedDriver ? *installedDriver : AlsaDriver();
}

} // namespace platform
