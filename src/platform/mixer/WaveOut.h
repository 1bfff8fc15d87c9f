// Wave output volume of device 0, over ALSA's simple mixer on the `default` control device (the
// sound server's on PulseAudio and PipeWire desktops): its playback volume element `Master`, else
// `PCM`. A volume packs two channels, left in the low word and right in the high word, each from
// 0x0000 (silence) to 0xFFFF (full), mapped linearly onto the element's range and rounded to the
// nearest step. A mono element takes the left value and reads back the same in both words. The
// mixer is opened and closed on each call. When a call fails, *volume is left as it was.
#pragma once

#include "platform/wavein/WaveIn.h"

#include <cstdint>

namespace platform {

// MMSYSERR_BADDEVICEID for any device but 0, MMSYSERR_NODRIVER without a mixer, MMSYSERR_ERROR
// without a volume element or when the element refuses.
MMRESULT waveOutGetVolume(unsigned deviceId, std::uint32_t* volume);
MMRESULT waveOutSetVolume(unsigned deviceId, std::uint32_t volume);

} // namespace platform
