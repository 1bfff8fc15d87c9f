#include "platform/wavein/WaveInDevice.h"

#include "platform/widgets/WinControl.h"

namespace platform {

WaveInDevice::WaveInDevice(const WAVEFORMATEX& format, TWinControl* callback)
    : fFormat(format), fCallback(callback) {}

WaveInDevice::~WaveInDevice() {
    LetGoLocked();
}

MMRESULT WaveInDevice::Prepare(WAVEHDR* header) {
    if (!header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(fLock);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Unprepare(WAVEHDR* header) {
    std::lock_guard lock(fLock);
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::AddBuffer(WAVEHDR* header) {
    std::lock_guard lock(fLock);
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // A header is linked into the queue through lpNext, so it can be there only once.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (fState.Lost)
        return MMSYSERR_NODRIVER;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    header->lpNext = nullptr;
    (fTail ? fTail->lpNext : fHead) = header;
    fTail = header;
    ++fQueued;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Start() {
    {
        std::lock_guard lock(fLock);
        if (fState.Lost)
            return MMSYSERR_NODRIVER;
        fState.Started = true;
    }
    StateChanged();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    {
        std::lock_guard lock(fLock);
        fState.Started = false;
        ++fState.Resets;
        ReturnAllLocked();
    }
    StateChanged();
    return MMSYSERR_NOERROR;
}

int WaveInDevice::QueuedCount() const {
    std::lock_guard lock(fLock);
    return fQueued;
}

bool WaveInDevice::IsStarted() const {
    return CurrentState().Started;
}

WaveInDevice::State WaveInDevice::CurrentState() const {
    std::lock_guard lock(fLock);
    return fState;
}

void WaveInDevice::Lose() {
    std::lock_guard lock(fLock);
    fState.Lost = true;
    fState.Started = false;
    ReturnAllLocked();
}

void WaveInDevice::ReturnOldestLocked() {
    WAVEHDR* header = fHead;
    fHead = header->lpNext;
    if (!fHead)
        fTail = nullptr;
    --fQueued;
    header->lpNext = nullptr;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostMessage(fCallback, MM_WIM_DATA, reinterpret_cast<std::uintptr_t>(this),
                reinterpret_cast<std::intptr_t>(header));
}

void WaveInDevice::LetGoLocked() {
    for (WAVEHDR* header = fHead; header;) {
        WAVEHDR* next = header->lpNext;
        header->dwFlags &= ~WHDR_INQUEUE;
        header->lpNext = nullptr;
        header = next;
    }
    fHead = fTail = nullptr;
    fQueued = 0;
}

void WaveInDevice::ReturnAllLocked() {
    while (fHead)
        ReturnOldestLocked();
}

} // namespace platform
