// The sound server's wave input driver, over libpulse: PulseAudio, and PipeWire through its
// PulseAudio-compatible server. Each open device records one stream from the capture source (the
// server's default source, the default sink's monitor or a named source) on libpulse's main loop,
// run by a capture thread of the device's own. The thread streams the input into the oldest queued
// buffers and returns each as it fills, through the same posted messages as the ALSA driver's
// thread. Input arriving while no buffer is queued is counted as lost.
// The server sends its input in pieces of up to a buffer, most often smaller (10 ms on a busy
// PulseAudio source). Between buffers the loop's poll sleeps until the next one is due
// (DeliveryPacer) and then takes every piece that came meanwhile: buffers reach the window one
// period apart, and the thread wakes about once per buffer rather than once per piece.
// The server sees the stream as the program's: application name, id and icon as the desktop entry
// gives them, so that desktop mixers show it as Tonvale.
// The default sink's monitor is looked up by name at every connection: PipeWire's pulse server
// takes "@DEFAULT_MONITOR@" for the default source. A named source must exist: PipeWire's server
// would record from the default source instead of failing. The default source is named
// ("@DEFAULT_SOURCE@") only where it is a monitor, which PipeWire 1.6's server otherwise takes
// for the default sink's.
// Opening waits for the stream at most about a second, so that a server that accepts the
// connection but does not answer in time (stopped, hung, slow at log-in) never freezes the caller:
// it is taken for a lost server. The open succeeds, and the device is quiet until the server
// answers. When nothing listens where the server would be, opening fails with MMSYSERR_NODRIVER,
// which the default driver takes as the cue to capture through ALSA instead.
// Should the server go away while capturing, or not have answered the open, the device keeps its
// queued buffers and connects again about once a second; capture resumes into the same buffers
// once a server answers, after a gap. A buffer part-filled before the loss starts again empty, so
// a buffer never joins input from both sides of a gap. Closing stops the loop's thread at once,
// whatever the server does.
// With TONVALE_CAPTURE_STATS set, a device prints "lost frames: N" on stderr when it closes.
#pragma once

#include "platform/common/WakeUp.h"
#include "platform/wavein/DeliveryPacer.h"
#include "platform/wavein/WaveInDriver.h"

#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_mainloop_api;
struct pa_proplist;
struct pa_server_info;
struct pa_source_info;
struct pa_stream;
struct pa_time_event;
struct pollfd;

namespace platform {

class PulseWaveIn final : public WaveInDevice {
public:
    // MMSYSERR_NODRIVER: nothing listens where the server would be; any other failure: a server
    // answered but refused the capture.
    static MMRESULT Open(const WAVEFORMATEX& format, TWinControl* callback,
                         std::unique_ptr<WaveInDevice>& device);
    ~PulseWaveIn() override;

    std::uint64_t LostFrames() const override;

private:
    // How the first connection went; Open waits until it is decided. Silent: the server has not
    // answered in time, and the device waits for it as for a lost one.
    enum class Opening { Pending, Streaming, Silent, NoServer, Failed };

    struct ProplistFreer {
        void operator()(pa_proplist* properties) const;
    };

    PulseWaveIn(const WAVEFORMATEX& format, TWinControl* callback);

    MMRESULT Begin();
    Opening AwaitOpening();
    // From here on, on the loop's thread (or before it starts, or after it ends).
    void Quit();
    void Connect();
    void Disconnect();
    void FindDefaultOutput();
    static void ServerInfoOf(pa_context*, const pa_server_info* info, void* device);
    void DefaultOutputIs(const char* sink);
    void FindSource();
    static void SourceInfoOf(pa_context*, const pa_source_info* info, int last, void* device);
    void SourceIs(const pa_source_info* info);
    void ConnectStream(const char* source);
    void ContextChanged();
    void StreamChanged();
    void Decide(Opening outcome);
    void ConnectionLost();
    void Retry();
    pa_mainloop_api* Api() const;
    void ArmTimer(std::uint64_t microseconds);
    static int PollOf(pollfd* fds, unsigned long count, int timeout, void* device);
    int Poll(pollfd* fds, unsigned long count, int timeout);
    bool SleepUntilDue(int& timeout);
    void Readable();
    void StoreInputLocked(const FillingLock& held, const void* data, std::size_t size);

    const bool fMonitorsDefaultOutput;
    std::string fSourceName; // empty: the server's default source
    std::unique_ptr<pa_proplist, ProplistFreer> fIdentity;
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
