// The ALSA mixer driver: alsa-lib's simple mixer on one control device, by default ALSA's
// "default" (the sound server's mixer on a PulseAudio or PipeWire desktop, the first card's on
// bare ALSA), shown as one line mixer with a playback and a recording destination. The mapping
// of elements onto lines, controls and selection lists is described in AlsaMixer.cpp. The simple
// mixer is opened with the device, bounded in time (SimpleMixer.h), and closed with it.
#pragma once

#include "platform/mixer/Mixer.h"

#include <string>
#include <string_view>

namespace platform {

class AlsaMixerDriver : public MixerDriver {
public:
    // `device` is the ALSA control device that serves as mixer device 0.
    explicit AlsaMixerDriver(std::string device = "default");

    // 1 when the control device opens as a simple mixer, else 0.
    std::uint32_t DeviceCount() override;
    std::unique_ptr<MixerDevice> Open(std::uint32_t deviceId) override;

private:
    std::string fDevice;
};

// The component type that a source line's name implies: its first word that names a kind of
// source (case ignored), MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED when none does.
std::uint32_t AlsaComponentType(std::string_view name);
// Whether an element of that name is one of a card's outputs (master, headphone, speaker, front,
// surround, centre, LFE, side, a "... Out"), by its words, case ignored; a name that names a
// source ("Front Mic", "PC Speaker") is none.
bool IsAlsaOutputName(std::string_view name);

} // namespace platform
