// The ALSA mixer driver: alsa-lib's simple mixer on one control device, by default ALSA's
// "default" (the sound server's mixer on a PulseAudio or PipeWire desktop, the first card's on
// bare ALSA), shown as one line mixer with a playback and a recording destination. The mapping
// of elements onto lines, controls and selection lists is described in AlsaMixer.cpp. The driver
// keeps the simple mixer open (SimpleMixerSession.h): counting the devices re-reads it, bounded in
// time, and so does opening one unless the devices were counted just before; a device works on it
// for as long as it is not opened again, after which the device's calls fail, as those of a card
// that went away.
#pragma once

#include "platform/mixer/Mixer.h"
#include "platform/mixer/SimpleMixerSession.h"

#include <string>
#include <string_view>

namespace platform {

class AlsaMixerDriver : public MixerDriver {
public:
    // ALSA's `default`, through the session that the output volume uses too.
    AlsaMixerDriver();
    // `device` is the ALSA control device that serves as mixer device 0, kept by this driver.
    explicit AlsaMixerDriver(std::string device);

    // 1 when the control device opens as a simple mixer, else 0.
    std::uint32_t DeviceCount() override;
    std::unique_ptr<MixerDevice> Open(std::uint32_t deviceId) override;

    // How many times the simple mixer was opened, or tried.
    std::uint64_t Openings() const { return fSession.Openings(); }

private:
    SimpleMixerSession fSession;
    bool fJustReread = false; // the last call counted the devices, and the mixer was there
};

// The component type that a source line's name implies: its first word that names a kind of
// source (case ignored), MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED when none does.
std::uint32_t AlsaComponentType(std::string_view name);
// Whether an element of that name is one of a card's outputs (master, headphone, speaker, front,
// surround, centre, LFE, side, a "... Out"), by its words, case ignored; a name that names a
// source ("Front Mic", "PC Speaker") is none.
bool IsAlsaOutputName(std::string_view name);

} // namespace platform
