// The sound server's wave input driver, over libpulse: PulseAudio, and PipeWire through its
// PulseAudio-compatible server. Each open device records one stream from the capture source (the
// server's default source, the default sink's monitor or a named source) on a pa_threaded_mainloop.
// The default sink's monitor is looked up by name at every connection: PipeWire's pulse server
// takes "@DEFAULT_MONITOR@" for the default source. A named source must exist: PipeWire's server
// would record from the default source instead of failing.
// The server sends a fragment about every half buffer; the read callback takes all it holds into
// the oldest queued buffer and returns each buffer as it fills, so the UI thread wakes once per
// buffer. Input arriving while no buffer is queued is counted as lost.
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

#include "platform/wavein/WaveInDriver.h"

#include <memory>
#include <string>

struct pa_context;
struct pa_server_info;
struct pa_source_info;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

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
    // On the mainloop's thread, or with its lock held.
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
    void Readable();
    void Store(const void* data, std::size_t size);

    const bool fMonitorsDefaultOutput;
    std::string fSourceName; // empty: the server's default source
    pa_threaded_mainloop* fLoop = nullptr;
    pa_context* fContext = nullptr;
    pa_stream* fStream = nullptr;
    pa_time_event* fTimer = nullptr; // the open's deadline, then the reconnection's tick
    Opening fOpening = Opening::Pending;
    bool fStreaming = false;
    std::uint64_t fLostFrames = 0; // guarded by Lock()
};

// The driver that opens PulseWaveIn devices (and no others).
WaveInDriver& PulseWaveInDriver();

} // namespace platform
