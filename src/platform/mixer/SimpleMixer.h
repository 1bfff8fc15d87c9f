// alsa-lib's simple mixer: the one place that opens it, that names the element the output volume
// moves, and that converts volumes between the mixer layer's 0x0000-0xFFFF and an element's own
// range, so that the output volume and the mixer component agree on all three.
// - Opening `default` on a sound-server desktop talks to the server and may wait on it as long as
//   alsa-lib does: the mixer is opened and kept through SimpleMixerSession, which bounds the wait.
// - alsa-lib's own error lines (a broken ~/.asoundrc, no server) go to stderr once each, not once
//   per open.
// - The output element is "Master", else "PCM": the first of them with a playback volume.
// - Conversions map 0..0xFFFF linearly onto min..max and round to the nearest, halves to the even
//   neighbour, as the system rounds everywhere.
// - A volume pair (left, right) goes to an element's channels by side: left to the left-side
//   channels, right to the right-side ones, their mean to the others (centre, LFE, mono) and to
//   an element whose channels move together.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct SimpleMixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using SimpleMixerHandle = std::unique_ptr<snd_mixer_t, SimpleMixerCloser>;

// The control device's simple mixer with its elements loaded; nullptr when it does not open or
// does not load.
SimpleMixerHandle OpenSimpleMixer(const std::string& device);

// The simple-mixer calls of one side (playback or capture).
struct SideCalls {
    std::uint32_t destination;
    int (*hasVolume)(snd_mixer_elem_t*);
    int (*hasSwitch)(snd_mixer_elem_t*);
    int (*isMono)(snd_mixer_elem_t*);
    int (*volumeJoined)(snd_mixer_elem_t*);
    int (*switchJoined)(snd_mixer_elem_t*);
    int (*hasChannel)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t);
    int (*volumeRange)(snd_mixer_elem_t*, long*, long*);
    int (*getVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
    int (*setVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long);
    int (*setVolumeAll)(snd_mixer_elem_t*, long);
    int (*getSwitch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int*);
    int (*setSwitch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int);
};
extern const SideCalls Playback;
extern const SideCalls Capture;

// The element the output volume moves, nullptr when there is none.
snd_mixer_elem_t* OutputElement(snd_mixer_t* mixer);

// An element's volume range on one side.
struct ElementRange {
    long min = 0;
    long max = 0;

    long ToElement(std::uint16_t value) const;
    std::uint16_t FromElement(long value) const;
};

// False when the element's range cannot be read.
bool ReadRange(const SideCalls& side, snd_mixer_elem_t* elem, ElementRange& range);
// The side's volume of the element's first channel (and, unless it has one value, its second) in
// 0..0xFFFF; false when the element refuses.
bool ReadVolumePair(const SideCalls& side, snd_mixer_elem_t* elem, std::uint16_t& left,
                    std::uint16_t& right);
// Sets every channel of the element's side by the rule above; false when the element refuses.
bool WriteVolumePair(const SideCalls& side, snd_mixer_elem_t* elem, std::uint16_t left,
                     std::uint16_t right);

} // namespace platform
