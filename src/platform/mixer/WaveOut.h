// Wave output volume of device 0, over ALSA's simple mixer on the `default` control device (the
// sound server's on PulseAudio and PipeWire desktops): its output element (SimpleMixer.h). A volume
// packs two channels, left in the low word and right in the high word, each from 0x0000 (silence)
// to 0xFFFF (full). Setting writes every channel of the element: left to the left-side channels,
// right to the right-side ones, their mean to the others and to a mono element; reading gives the
// front left and right channels. The mixer is the one kept for the mixer component too
// (DefaultSimpleMixer), re-read at each call, and a call waits on the sound server at most
// ServerCallBound (BoundedCall.h). When a call fails, *volume is left as it was.
#pragma once

#include "platform/common/MmResult.h"

#include <cstdint>

namespace platform {

// MMSYSERR_BADDEVICEID for any device but 0, MMSYSERR_NODRIVER without a mixer or a server that
// answers in time, MMSYSERR_ERROR without an output element or when the element refuses.
MMRESULT waveOutGetVolume(unsigned deviceId, std::uint32_t* volume);
MMRESULT waveOutSetVolume(unsigned deviceId, std::uint32_t volume);

} // namespace platform
