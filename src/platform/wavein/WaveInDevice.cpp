/*
 * Keeps the queue of headers between the window that queues them and the driver that fills them.
 * AddBuffer appends at the tail; StoreLocked fills from the head, and each full buffer is
 * unlinked, flagged and posted, after which the window may queue it again. Reset and Lose send
 * back whatever is still queued. Queue, header flags and state share one lock; waking the window
 * and telling the driver of a change happen after it is released.
 */
#include "platform/wavein/WaveInDevice.h"

#include "platform/widgets/WinControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {
// The variable's presence is what counts: an empty value or "0" also turns the statistics on.
bool StatsWanted() {
    return std::getenv("TONVALE_CAPTURE_STATS") != nullptr;
}
} // namespace

WaveInDevice::WaveInDevice(const WAVEFORMATEX& format, TWinControl* callback)
    : fFormat(format), fCallback(callback),
      fSpacing(StatsWanted() ? std::make_unique<BufferSpacing>() : nullptr) {}

// Takes no lock: a derived driver's destructor has already run, so its thread must have stopped
// using the queue by now.
WaveInDevice::~WaveInDevice() {
    LetGoLocked();
    if (fSpacing && !fSpacing->Empty())
        std::fprintf(stderr, "%s\n", fSpacing->Summary().c_str());
}

// For measuring the program from outside (scripts/bench).
void WaveInDevice::ReportLostFrames() const {
    // LostFrames is virtual, so a driver must call this before the base destructor runs, where it
    // would give 0.
    if (fSpacing)
        std::fprintf(stderr, "lost frames: %llu\n", static_cast<unsigned long long>(LostFrames()));
}

WaveInDevice::FillingLock::FillingLock(WaveInDevice& device)
    : fDevice(device), fHeld(device.fLock) {}

WaveInDevice::FillingLock::~FillingLock() {
    // Read and cleared while the lock is still held, so the next holder starts with no wake-up
    // pending.
    const bool returned = std::exchange(fDevice.fReturned, false);
    fHeld.unlock();
    if (returned)
        WakeWindow(fDevice.fCallback);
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
    // A full buffer queued again has just been handled by the window: that is when it reached it.
    if (fSpacing && header->dwBufferLength > 0 && header->dwBytesRecorded == header->dwBufferLength)
        fSpacing->Arrived(BufferSpacing::Clock::now());
    // A prepared header that came back, 0x03, becomes 0x12: prepared and queued, no longer done.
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
    // The mutex is not recursive, so it is released first: a driver's StateChanged may take it
    // again through CurrentState.
    StateChanged();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    {
        const FillingLock lock(*this);
        fState.Started = false;
        ++fState.Resets;
        ReturnAllLocked(lock);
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
    const FillingLock lock(*this);
    fState.Lost = true;
    fState.Started = false;
    ReturnAllLocked(lock);
}

void WaveInDevice::ReturnOldestLocked(const FillingLock&) {
    // The caller must make sure the queue is not empty, since the head is read at once.
    WAVEHDR* header = fHead;
    fHead = header->lpNext;
    if (!fHead)
        fTail = nullptr;
    --fQueued;
    header->lpNext = nullptr;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostMessage(fCallback, MM_WIM_DATA, reinterpret_cast<std::uintptr_t>(this),
                reinterpret_cast<std::intptr_t>(header), PostedRing::Waking::Later);
    fReturned = true;
}

std::size_t WaveInDevice::StoreLocked(const FillingLock& held, const char* bytes,
                                      std::size_t size) {
    // 3000 bytes meeting a 4096-byte buffer that already holds 2048 give n = 2048; that buffer is
    // returned and the other 952 go to the next one, or are the result when none is queued.
    while (size > 0) {
        WAVEHDR* header = OldestLocked();
        if (!header)
            return size;
        const std::size_t n =
            std::min<std::size_t>(size, header->dwBufferLength - header->dwBytesRecorded);
        char* to = header->lpData + header->dwBytesRecorded;
        if (bytes) {
            std::memcpy(to, bytes, n);
            bytes += n;
        } else {
            std::memset(to, 0, n);
        }
        header->dwBytesRecorded += n;
        size -= n;
        if (header->dwBytesRecorded == header->dwBufferLength)
            ReturnOldestLocked(held);
    }
    return 0;
}

void WaveInDevice::LetGoLocked() {
    // The next link is read before it is cleared. WHDR_DONE is not set, since these buffers are
    // not announced.
    for (WAVEHDR* header = fHead; header;) {
        WAVEHDR* next = header->lpNext;
        header->dwFlags &= ~WHDR_INQUEUE;
        header->lpNext = nullptr;
        header = next;
    }
    fHead = fTail = nullptr;
    fQueued = 0;
}

void WaveInDevice::ReturnAllLocked(const FillingLock& held) {
    while (fHead)
        ReturnOldestLocked(held);
}

} // namespace platform
