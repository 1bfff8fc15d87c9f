// platform/wavein, capture. WaveIn: the calls below; WaveInDevice, WaveInDriver: what every driver
// shares; PulseWaveIn, AlsaWaveIn: the two drivers; CaptureSource: what they record from;
// SoundServerSources: what a server offers; BufferSpacing: the capture statistics; GlobalMemory:
// the blocks the buffers live in.
//
// Wave input: the waveIn* operations over a replaceable driver. The default driver records a stream
// of the sound server (PulseAudio, or PipeWire's PulseAudio-compatible server) where one answers,
// and captures from ALSA's "default" PCM where none does. Contract kept by every driver:
// - buffers are filled and returned in the order they were queued; each returned buffer (filled,
//   or handed back by waveInReset) gets its header flagged WHDR_DONE and one MM_WIM_DATA message
//   posted to the callback window (WParam = device handle, LParam = header address);
// - waveInReset stops input and returns every queued buffer; messages posted before
//   waveInClose are still delivered, and after it nothing more is posted (buffers still queued
//   then are let go without a message);
// - calls on a handle that is not open fail with MMSYSERR_INVALHANDLE; a header needs
//   sizeof(WAVEHDR) bytes, and a buffer (lpData, dwBufferLength) to be prepared;
// - when the device is lost (the sound server goes away) the queued buffers come back as by a
//   reset and later waveInAddBuffer and waveInStart calls fail.
// The waveIn* calls are made on one thread, the UI thread. Each driver captures on a thread of its
// own (the libpulse driver's runs libpulse's main loop) and only posts to the UI thread.
#pragma once

#include "platform/common/MmResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class TWinControl;

constexpr unsigned WAVE_MAPPER = 0xFFFFFFFFu;
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr unsigned CALLBACK_WINDOW = 0x00010000u;
constexpr unsigned WAVE_ALLOWSYNC = 0x0002u;

constexpr unsigned WHDR_DONE = 0x01;
constexpr unsigned WHDR_PREPARED = 0x02;
constexpr unsigned WHDR_INQUEUE = 0x10;

constexpr unsigned MM_WIM_DATA = 0x3C0;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

struct WAVEHDR {
    char* lpData;
    std::uint32_t dwBufferLength;
    std::uint32_t dwBytesRecorded;
    std::uintptr_t dwUser;
    std::uint32_t dwFlags;
    std::uint32_t dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

class WaveInDevice;
using HWAVEIN = WaveInDevice*;

MMRESULT waveInOpen(HWAVEIN* handle, unsigned deviceId, const WAVEFORMATEX* format,
                    TWinControl* callback, std::uintptr_t instance, unsigned flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, unsigned headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, unsigned headerSize);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, unsigned headerSize);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInClose(HWAVEIN handle);

// Frames that arrived while no buffer was queued (input lost), since the device was opened.
std::uint64_t waveInLostFrames(HWAVEIN handle);

} // namespace platform
