// The ALSA wave input driver: each open device captures from ALSA's "default" PCM (the sound
// server's on PulseAudio and PipeWire desktops), or the PCM a named capture source gives, on a
// capture thread of its own. The thread polls
// the PCM, which is non-blocking, together with an eventfd that wakes it when input is started or
// reset and when the device closes; after a read that finds nothing it waits on the eventfd alone
// until a period is due, so a plugin whose descriptors stay ready cannot make it spin. It streams
// what it reads into the oldest queued buffer and returns each buffer as it fills. While no buffer
// is queued, input is read into a scratch area and counted as lost. An overrun is recovered from;
// any other read error means the device was lost (the server went away): the queued buffers come
// back as by a reset. Everything the thread needs is allocated when the device opens. Each read
// takes all the PCM holds: the pulse plugin keeps a partly read block of the server's locked, and
// should the server die just then, libpulse's clean-up waits for that block while holding the lock
// the reader needs. Should the thread still get stuck in the library, closing does not wait for it
// beyond a short while: the device lets go of its headers at once, and the thread frees it if it
// ever comes back. With TONVALE_CAPTURE_STATS set as it opens, a device prints "lost frames: N"
// (the input lost while no buffer was queued) on stderr when it closes.
#pragma once

#include "platform/common/WakeUp.h"
#include "platform/wavein/WaveInDriver.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>

struct _snd_pcm;

namespace platform {

class AlsaWaveIn final : public WaveInDevice {
public:
    static MMRESULT Open(const WAVEFORMATEX& format, TWinControl* callback,
                         std::unique_ptr<WaveInDevice>& device);
    ~AlsaWaveIn() override;

    void Destroy() override;
    std::uint64_t LostFrames() const override;

private:
    struct PcmCloser {
        void operator()(_snd_pcm* pcm) const;
    };
    using Pcm = std::unique_ptr<_snd_pcm, PcmCloser>;

    // What a read found: input, nothing yet, an overrun recovered from, or the device gone.
    enum class Read { Data, Nothing, Recovered, Lost };

    AlsaWaveIn(const WAVEFORMATEX& format, TWinControl* callback, Pcm pcm, std::size_t periodFrames,
               std::size_t bufferFrames);

    void StateChanged() override;
    void Run();
    void Finish();
    bool StartInput();
    void WaitForInput(bool running);
    void Nap(int ms);
    int NapAfterNothing() const;
    Read ReadInput(unsigned resets);
    void Store(const char* bytes, std::size_t size, unsigned resets);

    Pcm fPcm;
    WakeUp fWake; // wakes the capture thread
    std::size_t fPeriodFrames;
    int fBarrenRecoveries = 0;     // overruns recovered from since the last input
    std::vector<pollfd> fPollFds;  // the eventfd first, then the PCM's descriptors
    std::vector<char> fScratch;    // the PCM's whole buffer
    std::uint64_t fLostFrames = 0; // guarded by Lock()
    std::atomic<bool> fClosing{false};
    bool fFinished = false;  // guarded by Lock(): the thread is done with the device
    bool fAbandoned = false; // guarded by Lock(): closing stopped waiting; the thread frees it
    std::condition_variable fFinishedSignal;
    std::thread fThread;
};

// The driver that opens AlsaWaveIn devices.
WaveInDriver& AlsaWaveInDriver();

} // namespace platform
