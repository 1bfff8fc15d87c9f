// The sound server's wave input driver, over libpulse: PulseAudio, and PipeWire through its
// PulseAudio-compatible server. Each open device records one stream from the capture source (the
// server's default source, the default sink's monitor or a named source) on a pa_mainloop run by
// the device's own thread.
// The default sink's monitor is looked up by name at every connection: PipeWire's pulse server
// takes "@DEFAULT_MONITOR@" for the default source. A named source must exist: PipeWire's server
// would record from the default source instead of failing.
// The server sends its input in pieces of at most half a buffer. Between buffers the thread sleeps
// until the next one is due (DeliveryPacer) and then takes every piece that came meanwhile into
// the oldest queued buffers, returning each as it fills: buffers reach the window one period apart
// and both the thread and the UI thread wake about once per buffer. Input arriving while no buffer
// is queued is counted as lost.
// Opening waits for the stream at most about a second: a server that accepts the connection but
// does not answer (stopped, hung) fails the open rather than freezing the caller. When no server
// answers at all, opening fails with MMSYSERR_NODRIVER, which the default driver takes as the cue
// to capture through ALSA instead.
// Should the server go away while capturing, the device keeps its queued buffers and its thread
// sleeps; it connects again about once a second, and capture resumes into the same buffers once
// a server answers, after a gap. A buffer part-filled before the loss starts again empty, so a
// buffer never joins input from both sides of a gap.
// With TONVALE_CAPTURE_STATS set, a device prints "lost frames: N" on stderr when it closes.
#pragma once

#include "platform/wavein/DeliveryPacer.h"
#include "platform/wavein/WaveInDriver.h"
#include "platform/widgets/WakeUp.h"

#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_server_info;
struct pa_source_info;
struct pa_stream;
struct pa_time_event;
struct pollfd;

namespace platform {

class PulseWaveIn final : public WaveInDevice {
public:
    // MMSYSERR_NODRIVER: no server answered; any other failure: a server answered but capture
    // could not begin in time.
    static MMRESULT Open(const WAVEFORMATEX& format, TWinControl* callback,
                         std::unique_ptr<WaveInDevice>& device);
    ~PulseWaveIn() override;

    std::uint64_t LostFrames() const override;

private:
    // How the first connection went; the UI thread waits in Open until it is decided.
    enum class Opening { Pending, Streaming, NoServer, Failed };

    PulseWaveIn(const WAVEFORMATEX& format, TWinControl* callback);

    MMRESULT Begin();
    void Quit();
    // On the loop's thread, or before it starts or after it ends.
    void Connect();
    void Disconnect();
    void FindDefaultOutput();
    static void ServerInfoOf(pa_context*, const pa_server_info* info, void* device);
    void DefaultOutputIs(const char* sink);
    void FindSource();
    static void SourceInfoOf(pa_context*, const pa_source_info* info, int last, void* device);
    void ConnectStream();
    void ContextChanged();
    void StreamChanged();
    void Decide(Opening outcome);
    void ConnectionLost();
    void Retry();
    void ArmTimer(std::uint64_t microseconds);
    static int PollOf(pollfd* fds, unsigned long count, int timeout, void* device);
    int Poll(pollfd* fds, unsigned long count, int timeout);
    bool SleepUntilDue(int& timeout);
    void Readable();
    void Store(const void* data, std::size_t size);

    const bool fMonitorsDefaultOutput;
    std::string fSourceName; // empty: the server's default source
    pa_mainloop* fLoop = nullptr;
    std::thread fThread;
    WakeUp fQuit; // tells the thread to end, even while it sleeps
    pa_io_event* fQuitEvent = nullptr;
    pa_context* fContext = nullptr;
    pa_stream* fStream = nullptr;
    pa_time_event* fTimer = nullptr;     // the open's deadline, then the reconnection's tick
    Opening fOpening = Opening::Pending; // written under Lock()
    std::condition_variable fDecided;    // with Lock(), for fOpening
    bool fStreaming = false;
    DeliveryPacer fPacer;
    bool fWaitingForInput = false; // the thread waited for input since a buffer was due
    std::uint64_t fLostFrames = 0; // guarded by Lock()
};

// The driver that opens PulseWaveIn devices (and no others).
WaveInDriver& PulseWaveInDriver();

} // namespace platform
