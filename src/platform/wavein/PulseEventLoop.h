// libpulse's main loop, run by the UI thread: the descriptors libpulse watches and one timer for
// all its time events sit in a single epoll set, which the thread's Qt event loop watches through
// one socket notifier. Capture then costs the UI thread one wake-up per buffer and no thread of
// its own; pa_mainloop would add a thread, or a wake-up pipe written for every piece of input.
// Input can be held until a given time: the descriptors stay in the set but watch for nothing
// (hang-ups and errors still come), so pieces that arrive meanwhile are taken together once the
// hold ends. Timers keep running. libpulse may only be called on the thread that made the loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <pulse/mainloop-api.h>

class QSocketNotifier;
struct epoll_event;

namespace platform {

class PulseEventLoop {
public:
    using Clock = std::chrono::steady_clock;

    // Valid() says whether the epoll set and the timer could be had.
    PulseEventLoop();
    // Frees whatever libpulse left, telling each event's destroy callback.
    ~PulseEventLoop();
    PulseEventLoop(const PulseEventLoop&) = delete;
    PulseEventLoop& operator=(const PulseEventLoop&) = delete;

    bool Valid() const { return fEpoll >= 0 && fTimer >= 0; }
    pa_mainloop_api* Api() { return &fApi; }

    // Asked each time everything ready has been handled: until when input is to be held. A time
    // already past holds nothing.
    std::function<Clock::time_point()> HoldInputUntil;

    // Waits and dispatches on the calling thread, without the Qt event loop, until `done` gives
    // true. Something the loop runs (a timer) must make it true.
    void RunUntil(const std::function<bool()>& done);

private:
    struct Watch;
    struct Timer;
    struct Deferred;

    void Dispatch();
    void Handle(const epoll_event& ready);
    void TellFailures();
    static bool FailureUntold(const Watch& watch);
    void RunTimers();
    void RunDeferred();
    void EndHoldIfDue();
    void Hold(Clock::time_point until);
    void WatchingAll();
    void Watching(Watch& watch);
    std::uint32_t Wanted(pa_io_event_flags_t flags) const;
    bool StartWatching(Watch& watch);
    void Unwatch(Watch& watch);
    void ArmTimer();
    void Collect();

    static pa_io_event* IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t flags,
                              pa_io_event_cb_t callback, void* userdata);
    static void IoEnable(pa_io_event* event, pa_io_event_flags_t flags);
    static pa_time_event* TimeNew(pa_mainloop_api* api, const struct timeval* when,
                                  pa_time_event_cb_t callback, void* userdata);
    static void TimeRestart(pa_time_event* event, const struct timeval* when);
    static pa_defer_event* DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback,
                                    void* userdata);
    static void DeferEnable(pa_defer_event* event, int enabled);
    // The free and set_destroy calls, alike for the three kinds of event.
    template <typename Event, typename Opaque> static void Free(Opaque* event);
    template <typename Event, typename Opaque, typename DestroyCallback>
    static void SetDestroy(Opaque* event, DestroyCallback callback);
    static void Quit(pa_mainloop_api*, int) {}

    pa_mainloop_api fApi;
    int fEpoll;
    int fTimer; // a timerfd in the set, armed for the earliest timer or the hold's end
    std::unique_ptr<QSocketNotifier> fNotifier;
    std::vector<std::unique_ptr<Watch>> fWatches;
    std::vector<std::unique_ptr<Timer>> fTimers;
    std::vector<std::unique_ptr<Deferred>> fDeferred;
    bool fDispatching = false; // events freed meanwhile are collected afterwards
    bool fCollectDue = false;  // events were freed since the last collection
    bool fHeld = false;
    Clock::time_point fHeldUntil{};
};

} // namespace platform
