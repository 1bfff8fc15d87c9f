#include "platform/wavein/PulseWaveIn.h"

#include "platform/wavein/CaptureSource.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

// One of the engine's 8192-byte buffers. With ADJUST_LATENCY the fragment becomes the source's
// latency, and so the longest a piece of input can lag behind: the delivery clock sits that much
// behind the input. On PipeWire it also becomes the stream's node latency, and the whole graph runs
// at the smallest latency any node asks for: less than a buffer would make the server and every
// other client (the music player too) run more often than the program takes input, half a buffer
// twice as often. With one buffer, buffers reach the window as evenly on both servers, and nothing
// is lost.
constexpr std::uint32_t kFragmentBytes = 8192;
// How long opening waits for a server that accepted the connection to start the stream.
constexpr pa_usec_t kOpenWait = PA_USEC_PER_SEC;
// How often a device that lost its server tries to connect again.
constexpr pa_usec_t kRetryInterval = PA_USEC_PER_SEC;
// Who the stream is, as desktop mixers show it: the window's title, and the desktop entry's id,
// whose icon has the same name.
constexpr char kApplicationName[] = "Tonvale";
constexpr char kApplicationId[] = TONVALE_APP_ID;
constexpr char kStreamName[] = "Level meter";
// The server's name for its default source.
constexpr char kDefaultSource[] = "@DEFAULT_SOURCE@";

// The default output's monitor is named once the server says which sink that is.
std::string SourceNameOf(const CaptureSource& source) {
    return source.kind == CaptureSource::Kind::Named ? source.name : std::string();
}

// The connection failed without a server answering: nothing listens where the server would be.
bool NoServerAnswered(int error) {
    return error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER;
}

pa_sample_spec SampleFormatOf(const WAVEFORMATEX& format) {
    return {format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, format.nSamplesPerSec,
            static_cast<std::uint8_t>(format.nChannels)};
}

// libpulse's callbacks, each for the device given as its user data.
template <void (PulseWaveIn::*Handler)()> struct Call {
    static void State(pa_context*, void* device) {
        (static_cast<PulseWaveIn*>(device)->*Handler)();
    }
    static void State(pa_stream*, void* device) { (static_cast<PulseWaveIn*>(device)->*Handler)(); }
    static void Read(pa_stream*, std::size_t, void* device) {
        (static_cast<PulseWaveIn*>(device)->*Handler)();
    }
    static void Timer(pa_mainloop_api*, pa_time_event*, const timeval*, void* device) {
        (static_cast<PulseWaveIn*>(device)->*Handler)();
    }
    static void Io(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* device) {
        (static_cast<PulseWaveIn*>(device)->*Handler)();
    }
};

// Who the stream is, for the server and the desktop mixers that list its streams.
pa_proplist* ProgramIdentity() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    return properties;
}

// One period of the device's format: the time its buffers take to fill.
DeliveryPacer::Clock::duration BufferPeriodOf(const WAVEFORMATEX& format, std::size_t bytes) {
    const double seconds = static_cast<double>(bytes) / format.nAvgBytesPerSec;
    return std::chrono::duration_cast<DeliveryPacer::Clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

MMRESULT PulseWaveIn::Open(const WAVEFORMATEX& format, TWinControl* callback,
                           std::unique_ptr<WaveInDevice>& device) {
    const pa_sample_spec sampleFormat = SampleFormatOf(format);
    if (format.nChannels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&sampleFormat))
        return WAVERR_BADFORMAT;
    std::unique_ptr<PulseWaveIn> pulse(new PulseWaveIn(format, callback));
    if (const MMRESULT failed = pulse->Begin())
        return failed;
    device = std::move(pulse);
    return MMSYSERR_NOERROR;
}

PulseWaveIn::PulseWaveIn(const WAVEFORMATEX& format, TWinControl* callback)
    : WaveInDevice(format, callback),
      fMonitorsDefaultOutput(CurrentCaptureSource().kind == CaptureSource::Kind::DefaultOutput),
      fSourceName(SourceNameOf(CurrentCaptureSource())) {}

// The loop's thread ends first; then nothing else uses the loop, and the stream goes.
PulseWaveIn::~PulseWaveIn() {
    if (fThread.joinable()) {
        fQuit.Signal();
        fThread.join();
    }
    if (fLoop) {
        Disconnect();
        if (fTimer)
            Api()->time_free(fTimer);
        if (fQuitEvent)
            Api()->io_free(fQuitEvent);
        pa_mainloop_free(fLoop);
    }
    ReportLostFrames();
}

void PulseWaveIn::ProplistFreer::operator()(pa_proplist* properties) const {
    pa_proplist_free(properties);
}

std::uint64_t PulseWaveIn::LostFrames() const {
    std::lock_guard lock(Lock());
    return fLostFrames;
}

// Sets the loop up, starts its thread and waits, at most kOpenWait, until the stream runs or
// fails.
MMRESULT PulseWaveIn::Begin() {
    fIdentity.reset(ProgramIdentity());
    fLoop = pa_mainloop_new();
    if (!fLoop || !fQuit.Valid())
        return MMSYSERR_NOMEM;
    pa_mainloop_set_poll_func(fLoop, PollOf, this);
    fTimer = Api()->time_new(Api(), nullptr, Call<&PulseWaveIn::Retry>::Timer, this);
    fQuitEvent =
        Api()->io_new(Api(), fQuit.Fd(), PA_IO_EVENT_INPUT, Call<&PulseWaveIn::Quit>::Io, this);
    if (!fTimer || !fQuitEvent)
        return MMSYSERR_NOMEM;
    ArmTimer(kOpenWait);
    Connect();
    // Should the loop end on an error before deciding, the open fails rather than waiting forever.
    fThread = std::thread([this] {
        pa_mainloop_run(fLoop, nullptr);
        Decide(Opening::Failed);
    });
    pthread_setname_np(fThread.native_handle(), "pulse-capture");
    switch (AwaitOpening()) {
    case Opening::Streaming:
    case Opening::Silent:
        return MMSYSERR_NOERROR;
    case Opening::NoServer:
        return MMSYSERR_NODRIVER;
    default:
        return MMSYSERR_ERROR;
    }
}

PulseWaveIn::Opening PulseWaveIn::AwaitOpening() {
    std::unique_lock lock(Lock());
    fDecided.wait(lock, [this] { return fOpening != Opening::Pending; });
    return fOpening;
}

void PulseWaveIn::Quit() {
    pa_mainloop_quit(fLoop, 0);
}

// Never spawns a server: a machine without one captures through ALSA.
void PulseWaveIn::Connect() {
    fContext = pa_context_new_with_proplist(Api(), nullptr, fIdentity.get());
    if (!fContext)
        return Decide(Opening::Failed);
    pa_context_set_state_callback(fContext, Call<&PulseWaveIn::ContextChanged>::State, this);
    // A failure here has already been told to ContextChanged.
    pa_context_connect(fContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void PulseWaveIn::Disconnect() {
    fStreaming = false;
    if (fStream) {
        pa_stream_set_state_callback(fStream, nullptr, nullptr);
        pa_stream_set_read_callback(fStream, nullptr, nullptr);
        pa_stream_disconnect(fStream);
        pa_stream_unref(fStream);
        fStream = nullptr;
    }
    if (fContext) {
        pa_context_set_state_callback(fContext, nullptr, nullptr);
        pa_context_disconnect(fContext);
        pa_context_unref(fContext);
        fContext = nullptr;
    }
}

void PulseWaveIn::FindDefaultOutput() {
    pa_operation* asking = pa_context_get_server_info(fContext, ServerInfoOf, this);
    if (!asking)
        return StreamChanged();
    pa_operation_unref(asking);
}

void PulseWaveIn::ServerInfoOf(pa_context*, const pa_server_info* info, void* device) {
    static_cast<PulseWaveIn*>(device)->DefaultOutputIs(info ? info->default_sink_name : nullptr);
}

void PulseWaveIn::DefaultOutputIs(const char* sink) {
    if (!sink || !*sink)
        return StreamChanged(); // no output, so no monitor: counts as a failed stream
    fSourceName = std::string(sink) + ".monitor";
    FindSource();
}

// The stream connects once the server has told about its source, the named one or the default.
void PulseWaveIn::FindSource() {
    const char* name = fSourceName.empty() ? kDefaultSource : fSourceName.c_str();
    pa_operation* asking = pa_context_get_source_info_by_name(fContext, name, SourceInfoOf, this);
    if (!asking)
        return SourceIs(nullptr);
    pa_operation_unref(asking);
}

// Called with the source, then once more with `last` set; `last` negative: there is no such source.
void PulseWaveIn::SourceInfoOf(pa_context*, const pa_source_info* info, int last, void* device) {
    auto* pulse = static_cast<PulseWaveIn*>(device);
    if (last < 0)
        pulse->SourceIs(nullptr);
    else if (info)
        pulse->SourceIs(info);
}

// `info` null: the server has no such source, or could not be asked. A named source must exist. A
// stream that names no source follows the default source (and waits for one where there is none),
// and the server puts it back where the user last moved it. But PipeWire 1.6's pulse server links
// such a stream to the default *sink's* monitor whenever the default source is a sink's monitor: a
// monitor is asked for by the server's name for the default source instead.
void PulseWaveIn::SourceIs(const pa_source_info* info) {
    if (!fSourceName.empty())
        return info ? ConnectStream(fSourceName.c_str()) : StreamChanged();
    ConnectStream(info && info->monitor_of_sink != PA_INVALID_INDEX ? kDefaultSource : nullptr);
}

// `source` null: the server's default source.
void PulseWaveIn::ConnectStream(const char* source) {
    const pa_sample_spec sampleFormat = SampleFormatOf(Format());
    fStream = pa_stream_new(fContext, kStreamName, &sampleFormat, nullptr);
    if (!fStream)
        return StreamChanged();
    pa_stream_set_state_callback(fStream, Call<&PulseWaveIn::StreamChanged>::State, this);
    pa_stream_set_read_callback(fStream, Call<&PulseWaveIn::Readable>::Read, this);
    const auto any = static_cast<std::uint32_t>(-1);
    const pa_buffer_attr attributes{any, any, any, any, kFragmentBytes};
    if (pa_stream_connect_record(fStream, source, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        StreamChanged();
}

void PulseWaveIn::ContextChanged() {
    switch (pa_context_get_state(fContext)) {
    case PA_CONTEXT_READY:
        if (fMonitorsDefaultOutput)
            return FindDefaultOutput();
        return FindSource();
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (fOpening == Opening::Pending)
            return Decide(NoServerAnswered(pa_context_errno(fContext)) ? Opening::NoServer
                                                                       : Opening::Failed);
        return ConnectionLost();
    default:
        return;
    }
}

// Also called for a stream that could not be made or connected: it counts as failed.
void PulseWaveIn::StreamChanged() {
    const pa_stream_state_t state = fStream ? pa_stream_get_state(fStream) : PA_STREAM_FAILED;
    if (state == PA_STREAM_READY) {
        fStreaming = true;
        Api()->time_restart(fTimer, nullptr);
        return Decide(Opening::Streaming);
    }
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    if (fOpening == Opening::Pending)
        return Decide(Opening::Failed);
    ConnectionLost();
}

// Wakes Open, which waits for the outcome.
void PulseWaveIn::Decide(Opening outcome) {
    std::lock_guard lock(Lock());
    if (fOpening != Opening::Pending)
        return;
    fOpening = outcome;
    fDecided.notify_all();
}

// The stream and context stay as they failed until the timer replaces them: they are not torn
// down inside their own callbacks.
void PulseWaveIn::ConnectionLost() {
    fStreaming = false;
    {
        const FillingLock lock(*this);
        if (WAVEHDR* oldest = OldestLocked())
            oldest->dwBytesRecorded = 0;
    }
    ArmTimer(kRetryInterval);
}

// The timer: first the open's deadline, later the tick of connecting again. A server still silent
// at the deadline counts as lost from then on: ALSA's pulse plugin would only wait on it longer.
void PulseWaveIn::Retry() {
    Decide(Opening::Silent);
    if (fStreaming)
        return;
    Disconnect();
    // An attempt still waiting for a server at the next tick is given up for a new one.
    ArmTimer(kRetryInterval);
    Connect();
}

pa_mainloop_api* PulseWaveIn::Api() const {
    return pa_mainloop_get_api(fLoop);
}

void PulseWaveIn::ArmTimer(std::uint64_t microseconds) {
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), microseconds);
    Api()->time_restart(fTimer, &when);
}

// The loop's poll. Pieces that came are taken at once; when none are there, the thread sleeps
// until the next buffer is due (or the loop's next timer, or closing) and only then looks for more,
// so the pieces that come meanwhile are taken together and the buffer goes over on time; after
// that it waits for input.
int PulseWaveIn::PollOf(pollfd* fds, unsigned long count, int timeout, void* device) {
    return static_cast<PulseWaveIn*>(device)->Poll(fds, count, timeout);
}

int PulseWaveIn::Poll(pollfd* fds, unsigned long count, int timeout) {
    int ready = poll(fds, count, 0);
    if (ready == 0 && SleepUntilDue(timeout))
        ready = poll(fds, count, 0);
    if (ready != 0)
        return ready;
    if (timeout != 0)
        fWaitingForInput = true;
    return poll(fds, count, timeout);
}

// Gives whether it slept; `timeout` (milliseconds, -1 for none) becomes what is left of it.
bool PulseWaveIn::SleepUntilDue(int& timeout) {
    using namespace std::chrono;
    const DeliveryPacer::Clock::time_point now = DeliveryPacer::Clock::now();
    if (timeout == 0 || fPacer.Due() <= now)
        return false;
    DeliveryPacer::Clock::duration sleep = fPacer.Due() - now;
    if (timeout > 0)
        sleep = std::min<DeliveryPacer::Clock::duration>(sleep, milliseconds(timeout));
    const auto whole = duration_cast<seconds>(sleep);
    const timespec span{static_cast<time_t>(whole.count()),
                        static_cast<long>(duration_cast<nanoseconds>(sleep - whole).count())};
    pollfd quit{fQuit.Fd(), POLLIN, 0};
    ppoll(&quit, 1, &span, nullptr);
    if (timeout > 0) {
        const auto slept = duration_cast<milliseconds>(DeliveryPacer::Clock::now() - now);
        timeout = std::max(0, timeout - static_cast<int>(slept.count()));
    }
    return true;
}

// Takes everything the stream holds, so that nothing stays peeked outside the callback, under one
// lock: the window wakes for the buffers it filled once they are all stored.
void PulseWaveIn::Readable() {
    const FillingLock lock(*this);
    const void* data = nullptr;
    std::size_t size = 0;
    while (pa_stream_peek(fStream, &data, &size) == 0 && size > 0) {
        StoreInputLocked(lock, data, size);
        pa_stream_drop(fStream);
    }
}

// Input before the start or after a reset is dropped; a hole in the input reads as silence.
void PulseWaveIn::StoreInputLocked(const FillingLock& held, const void* data, std::size_t size) {
    if (!StateLocked().Started)
        return;
    WAVEHDR* const filling = OldestLocked();
    fLostFrames += StoreLocked(held, static_cast<const char*>(data), size) / Format().nBlockAlign;
    if (filling && OldestLocked() != filling) {
        fPacer.Delivered(DeliveryPacer::Clock::now(),
                         BufferPeriodOf(Format(), filling->dwBufferLength), fWaitingForInput);
        fWaitingForInput = false;
    }
}

WaveInDriver& PulseWaveInDriver() {
    return DriverOf<&PulseWaveIn::Open>();
}

} // namespace platform
