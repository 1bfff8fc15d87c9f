// An open wave input device: the header bookkeeping every driver shares. Headers are queued in an
// intrusive list through their lpNext field, so queueing and returning never allocate. All header
// state is guarded by one lock, which a driver takes to fill and return buffers (from its own
// capture thread, if it has one) through a FillingLock;
// each returned header gets WHDR_DONE, loses WHDR_INQUEUE and is announced by one MM_WIM_DATA
// message, posted while the lock is held so that messages keep queue order. The callback window
// wakes for them only once the lock is let go: it queues each buffer again, which takes the lock,
// and woken earlier it would sleep again at once to wait for it (most often on a busy machine,
// where the waking thread tends to lose its processor to the woken one while it holds the lock).
// With TONVALE_CAPTURE_STATS set, a device measures the spacing of the full buffers that reached
// the callback window (each is queued again right after the window has handled it) and prints it on
// stderr when it closes.
#pragma once

#include "platform/wavein/BufferSpacing.h"
#include "platform/wavein/WaveIn.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class WaveInDevice {
public:
    WaveInDevice(const WAVEFORMATEX& format, TWinControl* callback);
    // Headers still queued are let go without a message: after close nothing is posted.
    virtual ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    virtual MMRESULT Prepare(WAVEHDR* header);
    virtual MMRESULT Unprepare(WAVEHDR* header);
    virtual MMRESULT AddBuffer(WAVEHDR* header);
    virtual MMRESULT Start();
    // Stops input and returns every queued buffer, oldest first.
    virtual MMRESULT Reset();
    // Asked by waveInClose before the device is destroyed; a failure keeps it open.
    virtual MMRESULT Close() { return MMSYSERR_NOERROR; }
    // Ends the device for waveInClose. A driver whose thread can get stuck in a library overrides
    // it to let go of every header at once and leave the freeing to that thread.
    virtual void Destroy() { delete this; }
    virtual std::uint64_t LostFrames() const { return 0; }

    const WAVEFORMATEX& Format() const { return fFormat; }
    int QueuedCount() const;
    bool IsStarted() const;

protected:
    struct State {
        bool Started;
        bool Lost;
        unsigned Resets; // changes with every reset, so a restart after one is seen
    };

    // Told after Start or Reset changed the state, without the lock held.
    virtual void StateChanged() {}
    State CurrentState() const;
    // The device went away: queued buffers come back as by a reset, and input cannot restart.
    void Lose();
    // "lost frames: N" on stderr, when TONVALE_CAPTURE_STATS was set as the device opened.
    void ReportLostFrames() const;

    // The lock, held while a driver fills and returns buffers; it wakes the callback window for
    // the buffers returned meanwhile once it is let go. What returns buffers asks for it.
    class FillingLock {
    public:
        explicit FillingLock(WaveInDevice& device);
        ~FillingLock();
        FillingLock(const FillingLock&) = delete;
        FillingLock& operator=(const FillingLock&) = delete;

    private:
        WaveInDevice& fDevice;
        std::unique_lock<std::mutex> fHeld;
    };

    // For the driver's own state; a driver filling or returning buffers holds a FillingLock.
    std::mutex& Lock() const { return fLock; }
    State StateLocked() const { return fState; }
    WAVEHDR* OldestLocked() const { return fHead; }
    // Returns the oldest buffer with dwBytesRecorded as it stands.
    void ReturnOldestLocked(const FillingLock& held);
    // Streams input into the queued buffers, oldest first, returning each as it fills; null bytes
    // stand for silence. Gives how many bytes found no buffer queued.
    std::size_t StoreLocked(const FillingLock& held, const char* bytes, std::size_t size);
    // Unlinks every queued header without returning it.
    void LetGoLocked();

private:
    void ReturnAllLocked(const FillingLock& held);

    const WAVEFORMATEX fFormat;
    TWinControl* const fCallback;
    mutable std::mutex fLock;
    WAVEHDR* fHead = nullptr;
    WAVEHDR* fTail = nullptr;
    int fQueued = 0;
    bool fReturned = false; // buffers were returned under the FillingLock held now
    State fState{false, false, 0};
    std::unique_ptr<BufferSpacing> fSpacing; // only with TONVALE_CAPTURE_STATS
};

} // namespace platform
