#include "platform/wavein/AlsaWaveIn.h"

#include "platform/wavein/CaptureSource.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// A period of 1024 frames (21 ms) in a large buffer. The server sends the pulse plugin a block a
// period (and renders at least that often), which wakes the plugin's thread and this one; those
// wake-ups cost far more than the reading: with 256-frame periods the capture took about 2 % of a
// core, with 1024 about 1 %. The price is a less even delivery of the 2048-frame buffers from a
// server that renders in 10 ms blocks: 20 to 65 ms apart rather than 42.7 +- 1 ms.
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr snd_pcm_uframes_t kBufferFrames = 8192;
// Also wake now and then while capturing, in case a lost server leaves the PCM's descriptors quiet.
constexpr int kPollTimeoutMs = 250;
// The shortest wait after a read found nothing: bounds the wake-ups to 250 a second whatever the
// plugin's descriptors say.
constexpr int kMinNapMs = 4;
// Recoveries in a row with no input between them that mean the device is gone: PipeWire's plugin,
// its server killed, reports an overrun at every read and recovers from each at once.
constexpr int kMaxBarrenRecoveries = 3;
// How long closing waits for the capture thread to finish.
constexpr std::chrono::seconds kFinishWait{2};

// Sets the format and the period and buffer sizes; gives the sizes the PCM chose.
bool Configure(snd_pcm_t* pcm, const WAVEFORMATEX& format, snd_pcm_uframes_t& period,
               snd_pcm_uframes_t& buffer) {
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    period = kPeriodFrames;
    buffer = kBufferFrames;
    int dir = 0;
    return snd_pcm_hw_params_any(pcm, params) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, params,
                                        format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                   : SND_PCM_FORMAT_S16_LE) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, params, format.nChannels) >= 0 &&
           snd_pcm_hw_params_set_rate(pcm, params, format.nSamplesPerSec, 0) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(pcm, params, &period, &dir) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer) >= 0 &&
           snd_pcm_hw_params(pcm, params) >= 0;
}

} // namespace

void AlsaWaveIn::PcmCloser::operator()(snd_pcm_t* pcm) const {
    snd_pcm_close(pcm);
}

MMRESULT AlsaWaveIn::Open(const WAVEFORMATEX& format, TWinControl* callback,
                          std::unique_ptr<WaveInDevice>& device) {
    const CaptureSource& source = CurrentCaptureSource();
    const char* name = source.kind == CaptureSource::Kind::Named ? source.name.c_str() : "default";
    snd_pcm_t* opened = nullptr;
    if (snd_pcm_open(&opened, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return MMSYSERR_NODRIVER;
    Pcm pcm(opened);
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t bufferFrames = 0;
    if (!Configure(pcm.get(), format, periodFrames, bufferFrames))
        return WAVERR_BADFORMAT;
    const int descriptors = snd_pcm_poll_descriptors_count(pcm.get());
    if (descriptors <= 0)
        return MMSYSERR_ERROR;
    std::unique_ptr<AlsaWaveIn> alsa(
        new AlsaWaveIn(format, callback, std::move(pcm), periodFrames, bufferFrames));
    if (!alsa->fWake.Valid())
        return MMSYSERR_NOMEM;
    alsa->fPollFds.resize(1 + descriptors);
    alsa->fPollFds[0] = {alsa->fWake.Fd(), POLLIN, 0};
    snd_pcm_poll_descriptors(alsa->fPcm.get(), &alsa->fPollFds[1], descriptors);
    alsa->fThread = std::thread(&AlsaWaveIn::Run, alsa.get());
    device = std::move(alsa);
    return MMSYSERR_NOERROR;
}

AlsaWaveIn::AlsaWaveIn(const WAVEFORMATEX& format, TWinControl* callback, Pcm pcm,
                       std::size_t periodFrames, std::size_t bufferFrames)
    : WaveInDevice(format, callback), fPcm(std::move(pcm)), fPeriodFrames(periodFrames),
      fScratch(bufferFrames * format.nBlockAlign) {}

AlsaWaveIn::~AlsaWaveIn() {
    if (fThread.joinable()) {
        fClosing = true;
        fWake.Signal();
        fThread.join();
    }
    ReportLostFrames();
}

void AlsaWaveIn::Destroy() {
    std::unique_lock lock(Lock());
    LetGoLocked();
    fClosing = true;
    fWake.Signal();
    if (!fFinishedSignal.wait_for(lock, kFinishWait, [this] { return fFinished; })) {
        // Detached under the lock, so the thread cannot free the device before this is done.
        fAbandoned = true;
        fThread.detach();
        return;
    }
    lock.unlock();
    delete this;
}

std::uint64_t AlsaWaveIn::LostFrames() const {
    std::lock_guard lock(Lock());
    return fLostFrames;
}

void AlsaWaveIn::StateChanged() {
    fWake.Signal();
}

// Follows the state the UI thread asks for: input runs while started; a reset drops what the PCM
// holds, so input after a restart is new.
void AlsaWaveIn::Run() {
    bool running = false;
    unsigned resets = 0;
    int napMs = 0;
    while (!fClosing) {
        const State wanted = CurrentState();
        if (running && (!wanted.Started || wanted.Resets != resets)) {
            snd_pcm_drop(fPcm.get());
            running = false;
        }
        resets = wanted.Resets;
        if (wanted.Started && !running)
            running = StartInput();
        if (running && napMs > 0)
            Nap(napMs);
        else
            WaitForInput(running);
        napMs = 0;
        if (!running)
            continue;
        const Read read = ReadInput(resets);
        if (read == Read::Lost) {
            Lose();
            running = false;
        } else if (read == Read::Nothing) {
            napMs = NapAfterNothing();
        }
    }
    if (running)
        snd_pcm_drop(fPcm.get());
    Finish();
}

// The PCM is closed here, so that closing the device waits for the library only as long as it
// waits for this thread.
void AlsaWaveIn::Finish() {
    fPcm.reset();
    bool abandoned = false;
    {
        std::lock_guard lock(Lock());
        fFinished = true;
        abandoned = fAbandoned;
        fFinishedSignal.notify_all();
    }
    if (abandoned)
        delete this;
}

bool AlsaWaveIn::StartInput() {
    fBarrenRecoveries = 0;
    if (snd_pcm_prepare(fPcm.get()) < 0 || snd_pcm_start(fPcm.get()) < 0) {
        Lose();
        return false;
    }
    return true;
}

void AlsaWaveIn::WaitForInput(bool running) {
    const auto count = running ? fPollFds.size() : 1;
    for (auto& fd : fPollFds)
        fd.revents = 0;
    if (::poll(fPollFds.data(), count, running ? kPollTimeoutMs : -1) < 0)
        return;
    if (fPollFds[0].revents & POLLIN)
        fWake.Clear();
    if (running) {
        // Lets the plugin acknowledge its wake-up; the read below finds out what is there.
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(fPcm.get(), &fPollFds[1], fPollFds.size() - 1, &revents);
    }
}

// Waits on the eventfd alone, so that starting, resetting and closing still wake the thread.
void AlsaWaveIn::Nap(int ms) {
    pollfd wake{fWake.Fd(), POLLIN, 0};
    if (::poll(&wake, 1, ms) > 0)
        fWake.Clear();
}

// How long to wait after a read found nothing: until a period should be there, going by what the
// PCM holds. Some plugins keep their descriptors ready while nothing can be read (PipeWire's in
// non-blocking mode, always; the pulse plugin after a start, until the first period comes), and
// polling them again at once would spin.
int AlsaWaveIn::NapAfterNothing() const {
    const snd_pcm_sframes_t avail =
        std::max<snd_pcm_sframes_t>(snd_pcm_avail_update(fPcm.get()), 0);
    const auto missing =
        static_cast<std::size_t>(avail) < fPeriodFrames ? fPeriodFrames - avail : 0;
    const auto periodMs = static_cast<int>(fPeriodFrames * 1000 / Format().nSamplesPerSec);
    return std::clamp(static_cast<int>(missing * 1000 / Format().nSamplesPerSec), kMinNapMs,
                      std::max(periodMs, kMinNapMs));
}

// One read of what is available.
AlsaWaveIn::Read AlsaWaveIn::ReadInput(unsigned resets) {
    snd_pcm_t* pcm = fPcm.get();
    const snd_pcm_sframes_t frames =
        snd_pcm_readi(pcm, fScratch.data(), fScratch.size() / Format().nBlockAlign);
    if (frames > 0) {
        fBarrenRecoveries = 0;
        Store(fScratch.data(), frames * Format().nBlockAlign, resets);
        return Read::Data;
    }
    if (frames == 0 || frames == -EAGAIN)
        return Read::Nothing;
    // An overrun (or a suspend the PCM comes back from) leaves the PCM prepared, to be restarted.
    if (++fBarrenRecoveries > kMaxBarrenRecoveries ||
        snd_pcm_recover(pcm, static_cast<int>(frames), 1) < 0)
        return Read::Lost;
    const bool restarted = snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED || snd_pcm_start(pcm) >= 0;
    return restarted ? Read::Recovered : Read::Lost;
}

// Input read before the latest reset is dropped; input arriving with no buffer queued is counted
// lost.
void AlsaWaveIn::Store(const char* bytes, std::size_t size, unsigned resets) {
    const FillingLock lock(*this);
    const State state = StateLocked();
    if (!state.Started || state.Resets != resets)
        return;
    fLostFrames += StoreLocked(lock, bytes, size) / Format().nBlockAlign;
}

WaveInDriver& AlsaWaveInDriver() {
    return DriverOf<&AlsaWaveIn::Open>();
}

} // namespace platform
