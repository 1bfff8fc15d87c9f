#include "platform/mixer/WaveOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using Mixer = std::unique_ptr<snd_mixer_t, MixerCloser>;

constexpr double FullScale = 0xFFFF;

Mixer OpenDefaultMixer() {
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return nullptr;
    Mixer mixer(raw);
    if (snd_mixer_attach(raw, "default") < 0 ||
        snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0)
        return nullptr;
    return mixer;
}

snd_mixer_elem_t* FindVolumeElement(snd_mixer_t* mixer) {
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    for (const char* name : {"Master", "PCM"}) {
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
        if (element && snd_mixer_selem_has_playback_volume(element))
            return element;
    }
    return nullptr;
}

// One value for all channels: mono, or channels that move together.
bool IsSingleValued(snd_mixer_elem_t* element) {
    return snd_mixer_selem_is_playback_mono(element) ||
           snd_mixer_selem_has_playback_volume_joined(element);
}

// The element's volume range; conversions round to the nearest, halves to even.
struct Range {
    long min = 0;
    long max = 0;

    long ToElement(std::uint16_t value) const {
        return min + static_cast<long>(std::nearbyint(value * double(max - min) / FullScale));
    }
    std::uint16_t FromElement(long value) const {
        if (max <= min)
            return 0;
        const long step = std::clamp(value - min, 0L, max - min);
        return static_cast<std::uint16_t>(std::nearbyint(step * FullScale / double(max - min)));
    }
};

// Runs `step` on the default mixer's volume element and its range; returns the result code.
template <typename Step> MMRESULT WithVolumeElement(unsigned deviceId, Step step) {
    if (deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    const Mixer mixer = OpenDefaultMixer();
    if (!mixer)
        return MMSYSERR_NODRIVER;
    snd_mixer_elem_t* element = FindVolumeElement(mixer.get());
    Range range;
    if (!element || snd_mixer_selem_get_playback_volume_range(element, &range.min, &range.max) < 0)
        return MMSYSERR_ERROR;
    return step(element, range) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

} // namespace

MMRESULT waveOutGetVolume(unsigned deviceId, std::uint32_t* volume) {
    if (!volume)
        return MMSYSERR_INVALPARAM;
    return WithVolumeElement(deviceId, [volume](snd_mixer_elem_t* element, const Range& range) {
        long left = 0;
        long right = 0;
        if (snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0)
            return false;
        if (IsSingleValued(element))
            right = left;
        else if (snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT, &right) <
                 0)
            return false;
        *volume = std::uint32_t(range.FromElement(right)) << 16 | range.FromElement(left);
        return true;
    });
}

MMRESULT waveOutSetVolume(unsigned deviceId, std::uint32_t volume) {
    return WithVolumeElement(deviceId, [volume](snd_mixer_elem_t* element, const Range& range) {
        const long left = range.ToElement(volume & 0xFFFF);
        const long right = range.ToElement(volume >> 16);
        if (IsSingleValued(element))
            return snd_mixer_selem_set_playback_volume_all(element, left) >= 0;
        return snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, left) >= 0 &&
               snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT, right) >= 0;
    });
}

} // namespace platform
