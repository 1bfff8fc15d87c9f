/*
 * Carries a packed stereo volume to and from the output element of the shared mixer session. Both
 * calls pass a small step to WithOutputElement, which checks the device, runs the step through the
 * session's bounded Use and turns the outcome into a result code.
 */
#include "platform/mixer/WaveOut.h"

#include "platform/mixer/SimpleMixerSession.h"

#include <utility>

namespace platform {

namespace {

struct Outcome {
    // The default stands for no mixer or no answer in time, when the step's own outcome never
    // arrives.
    MMRESULT result = MMSYSERR_NODRIVER;
    std::uint32_t volume = 0;
};

// Runs `step` on the default mixer's output element, bounded in time (SimpleMixerSession.h): a
// server that stalls costs the caller no more than the bound, and overrunning counts as having no
// driver.
template <typename Step> Outcome WithOutputElement(unsigned deviceId, Step step) {
    if (deviceId != 0)
        return {MMSYSERR_BADDEVICEID};
    // The step is captured by value and its outcome returned by value, because a call that
    // overruns may still be running after the caller has gone on. It must hold no reference to the
    // caller's locals.
    return DefaultSimpleMixer()
        .Use([step](snd_mixer_t* mixer) {
            Outcome outcome;
            snd_mixer_elem_t* element = OutputElement(mixer);
            outcome.result =
                element && step(element, outcome.volume) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
            return outcome;
        })
        .value_or(Outcome{});
}

} // namespace

MMRESULT waveOutGetVolume(unsigned deviceId, std::uint32_t* volume) {
    if (!volume)
        return MMSYSERR_INVALPARAM;
    const Outcome outcome =
        WithOutputElement(deviceId, [](snd_mixer_elem_t* element, std::uint32_t& read) {
            std::uint16_t left = 0;
            std::uint16_t right = 0;
            if (!ReadVolumePair(Playback, element, left, right))
                return false;
            // Widened before the shift, so a right value of 0x8000 or more stays unsigned: left
            // 0x4000 and right 0xFFFF give 0xFFFF4000.
            read = std::uint32_t(right) << 16 | left;
            return true;
        });
    if (outcome.result == MMSYSERR_NOERROR)
        *volume = outcome.volume;
    return outcome.result;
}

MMRESULT waveOutSetVolume(unsigned deviceId, std::uint32_t volume) {
    return WithOutputElement(deviceId,
                             [volume](snd_mixer_elem_t* element, std::uint32_t&) {
                                 return WriteVolumePair(Playback, element, volume & 0xFFFF,
                                                        volume >> 16);
                             })
        .result;
}

} // namespace platform
