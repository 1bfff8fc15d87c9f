/*
 * Opens an ALSA simple mixer, picks the element that stands for the output volume, and moves
 * volumes between the 16-bit scale and that element's own steps. Callers choose Playback or
 * Capture, and the pair functions reach alsa-lib only through that table, so one body of code
 * serves both directions. A read or write fetches the element's range first, then converts through
 * ElementRange, whose two directions share ScaleRounded. Elements returned from here belong to the
 * mixer handle and must not be used after it closes.
 */
#include "platform/mixer/SimpleMixer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace platform {

// Filled by position: the entries must follow the member order of SideCalls, because neighbours of
// the same signature, such as isMono and volumeJoined, would swap without a compile error.
const SideCalls Playback{0,
                         snd_mixer_selem_has_playback_volume,
                         snd_mixer_selem_has_playback_switch,
                         snd_mixer_selem_is_playback_mono,
                         snd_mixer_selem_has_playback_volume_joined,
                         snd_mixer_selem_has_playback_switch_joined,
                         snd_mixer_selem_has_playback_channel,
                         snd_mixer_selem_get_playback_volume_range,
                         snd_mixer_selem_get_playback_volume,
                         snd_mixer_selem_set_playback_volume,
                         snd_mixer_selem_set_playback_volume_all,
                         snd_mixer_selem_get_playback_switch,
                         snd_mixer_selem_set_playback_switch};

const SideCalls Capture{1,
                        snd_mixer_selem_has_capture_volume,
                        snd_mixer_selem_has_capture_switch,
                        snd_mixer_selem_is_capture_mono,
                        snd_mixer_selem_has_capture_volume_joined,
                        snd_mixer_selem_has_capture_switch_joined,
                        snd_mixer_selem_has_capture_channel,
                        snd_mixer_selem_get_capture_volume_range,
                        snd_mixer_selem_get_capture_volume,
                        snd_mixer_selem_set_capture_volume,
                        snd_mixer_selem_set_capture_volume_all,
                        snd_mixer_selem_get_capture_switch,
                        snd_mixer_selem_set_capture_switch};

namespace {

constexpr long FullScale = 0xFFFF;

// alsa-lib's error lines, in its own format, each text once for the life of the process: while the
// mixer does not open, the probe tries again every second, and a broken configuration would
// otherwise repeat every time.
// Called on whichever thread alsa-lib runs on, also by a bounded job left stalled at exit: what it
// keeps is never destroyed.
void PrintAlsaErrorOnce(const char* file, int line, const char* function, int error,
                        const char* format, ...) {
    static std::mutex& lock = *new std::mutex;
    static std::set<std::string>& printed = *new std::set<std::string>;
    constexpr std::size_t MostKept = 256; // memory stays bounded whatever alsa-lib says

    // Longer messages are cut to the buffer, so two that differ only past the cut count as the
    // same text.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char full[768];
    std::snprintf(full, sizeof full, "ALSA lib %s:%i:(%s) %s%s%s", file, line, function, text,
                  error ? ": " : "", error ? snd_strerror(error) : "");

    const std::lock_guard guard(lock);
    // The size test comes first: once 256 texts are kept, new ones are neither stored nor printed.
    if (printed.size() >= MostKept || !printed.insert(full).second)
        return;
    std::fprintf(stderr, "%s\n", full);
}

// a * b / c for non-negative a, b and positive c, rounded to the nearest, halves to even.
long ScaleRounded(long a, long b, long c) {
    // Widened before multiplying, since 65535 * 65535 already exceeds a 32-bit long.
    const long long product = static_cast<long long>(a) * b;
    const long long quotient = product / c;
    const long long twice = 2 * (product % c);
    // Doubling the remainder compares it with one half without fractions. For 5 / 2 the quotient 2
    // is even and the tie stays at 2; for 7 / 2 the quotient 3 is odd and goes up to 4.
    const bool up = twice > c || (twice == c && quotient % 2 != 0);
    return static_cast<long>(quotient + (up ? 1 : 0));
}

} // namespace

SimpleMixerHandle OpenSimpleMixer(const std::string& device) {
    // The handler is global to alsa-lib, so it is set once, before the first open can report
    // anything.
    static std::once_flag quietErrors;
    std::call_once(quietErrors, [] { snd_lib_error_set_handler(PrintAlsaErrorOnce); });
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return nullptr;
    // The handle owns the mixer from here on, so a failure in any step below closes it.
    SimpleMixerHandle mixer(raw);
    if (snd_mixer_attach(raw, device.c_str()) < 0 ||
        snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0)
        return nullptr;
    return mixer;
}

snd_mixer_elem_t* OutputElement(snd_mixer_t* mixer) {
    snd_mixer_selem_id_t* id;
    // The id lives on this function's stack and needs no free.
    snd_mixer_selem_id_alloca(&id);
    for (const char* name : {"Master", "PCM"}) {
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer, id);
        if (elem && snd_mixer_selem_has_playback_volume(elem))
            return elem;
    }
    return nullptr;
}

// Needs max >= min. With a range of 0 to 87, 32768 gives 43.5007 and so 44; FromElement turns 44
// back into 33144, so a coarse element does not return the exact value written.
long ElementRange::ToElement(std::uint16_t value) const {
    return min + ScaleRounded(value, max - min, FullScale);
}

std::uint16_t ElementRange::FromElement(long value) const {
    // An empty range has no steps to scale by; returning here also avoids dividing by zero.
    if (max <= min)
        return 0;
    // Clamping keeps the step within 0 to max - min, so the result fits 16 bits even if the
    // element reports a value outside its range.
    const long step = std::clamp(value, min, max) - min;
    return static_cast<std::uint16_t>(ScaleRounded(step, FullScale, max - min));
}

bool ReadRange(const SideCalls& side, snd_mixer_elem_t* elem, ElementRange& range) {
    return side.volumeRange(elem, &range.min, &range.max) >= 0;
}

namespace {

bool HasOneValue(const SideCalls& side, snd_mixer_elem_t* elem) {
    return side.isMono(elem) || side.volumeJoined(elem);
}

enum class ChannelSide { Left, Right, Middle };

ChannelSide SideOf(snd_mixer_selem_channel_id_t channel) {
    switch (channel) {
    case SND_MIXER_SCHN_FRONT_LEFT:
    case SND_MIXER_SCHN_REAR_LEFT:
    case SND_MIXER_SCHN_SIDE_LEFT:
        return ChannelSide::Left;
    case SND_MIXER_SCHN_FRONT_RIGHT:
    case SND_MIXER_SCHN_REAR_RIGHT:
    case SND_MIXER_SCHN_SIDE_RIGHT:
        return ChannelSide::Right;
    // SND_MIXER_SCHN_MONO has the same value as the front left channel and never arrives here,
    // which is why WriteVolumePair deals with one-value elements before asking for sides.
    default:
        return ChannelSide::Middle;
    }
}

} // namespace

bool ReadVolumePair(const SideCalls& side, snd_mixer_elem_t* elem, std::uint16_t& left,
                    std::uint16_t& right) {
    ElementRange range;
    long first = 0;
    long second = 0;
    if (!ReadRange(side, elem, range) ||
        side.getVolume(elem, SND_MIXER_SCHN_FRONT_LEFT, &first) < 0)
        return false;
    // A mono element has no right channel to ask for, so the first value stands for both.
    if (HasOneValue(side, elem))
        second = first;
    else if (side.getVolume(elem, SND_MIXER_SCHN_FRONT_RIGHT, &second) < 0)
        return false;
    // Assigned only after every read has succeeded, so a failure leaves the caller's values
    // untouched.
    left = range.FromElement(first);
    right = range.FromElement(second);
    return true;
}

bool WriteVolumePair(const SideCalls& side, snd_mixer_elem_t* elem, std::uint16_t left,
                     std::uint16_t right) {
    ElementRange range;
    if (!ReadRange(side, elem, range))
        return false;
    // The sum is computed as int and cannot wrap at 16 bits; 1 and 2 average to 2, 0 and 1 to 0.
    const auto mean = static_cast<std::uint16_t>(ScaleRounded(left + right, 1, 2));
    if (HasOneValue(side, elem))
        return side.setVolumeAll(elem, range.ToElement(mean)) >= 0;
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
        const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
        if (!side.hasChannel(elem, id))
            continue;
        const ChannelSide which = SideOf(id);
        const std::uint16_t value = which == ChannelSide::Left    ? left
                                    : which == ChannelSide::Right ? right
                                                                  : mean;
        // Stops at the first refusal; channels written before it keep their new volume.
        if (side.setVolume(elem, id, range.ToElement(value)) < 0)
            return false;
    }
    return true;
}

} // namespace platform
