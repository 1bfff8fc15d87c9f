#include "platform/wavein/PulseEventLoop.h"

#include <QSocketNotifier>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// libpulse sees its events as opaque pointers; these are what they point to. As in libpulse's own
// loops, a freed event is only marked at first: it is taken out of the list, and its destroy
// callback told, once no dispatch is under way, so that nothing a dispatch still holds is gone.
// A freed watch leaves the epoll set at once, though: libpulse closes the descriptor right after
// freeing its watch, and the kernel keeps an entry for as long as any other descriptor (another
// process's, a duplicate) holds the file, where no number of ours could take it out any more.
struct PulseEventLoop::Watch {
    PulseEventLoop* loop;
    int fd;
    int watchedFd;         // fd, or a duplicate when fd was already in the set for another event
    std::uint32_t watched; // what the epoll set watches it for
    pa_io_event_flags_t flags;
    pa_io_event_cb_t callback;
    void* userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
    // Not in the set: epoll refused the descriptor. Reported once to the callback as an error.
    bool failed = false;
    bool failureTold = false;
};

struct PulseEventLoop::Timer {
    PulseEventLoop* loop;
    std::optional<pa_usec_t> due; // on the monotonic clock, pa_rtclock_now()'s
    bool monotonic;               // given so by libpulse, and handed back so
    pa_time_event_cb_t callback;
    void* userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct PulseEventLoop::Deferred {
    PulseEventLoop* loop;
    bool enabled;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

namespace {

// Events handled per epoll_wait, and rounds per dispatch before the UI thread gets a turn.
constexpr int kBatch = 8;
constexpr int kMaxRounds = 64;

// libpulse marks a time on its monotonic clock (pa_rtclock_now) by this bit of tv_usec, which no
// count of microseconds reaches; an unmarked time is the wall clock's. Its public headers do not
// name the bit. A loop not libpulse's own is given wall-clock times, but the mark is honoured.
constexpr suseconds_t kMonotonicMark = 1 << 30;

std::uint32_t EpollFlagsOf(pa_io_event_flags_t flags) {
    return (flags & PA_IO_EVENT_INPUT ? EPOLLIN : 0u) |
           (flags & PA_IO_EVENT_OUTPUT ? EPOLLOUT : 0u);
}

pa_io_event_flags_t IoFlagsOf(std::uint32_t events) {
    return static_cast<pa_io_event_flags_t>(
        (events & EPOLLIN ? PA_IO_EVENT_INPUT : 0) | (events & EPOLLOUT ? PA_IO_EVENT_OUTPUT : 0) |
        (events & EPOLLHUP ? PA_IO_EVENT_HANGUP : 0) | (events & EPOLLERR ? PA_IO_EVENT_ERROR : 0));
}

std::int64_t Signed(pa_usec_t microseconds) {
    return static_cast<std::int64_t>(microseconds);
}

pa_usec_t WallClockNow() {
    timeval now;
    return pa_timeval_load(pa_gettimeofday(&now));
}

// A wall-clock time is taken onto the monotonic clock as it is given: the wall clock stepping
// afterwards (back, say) moves nothing.
pa_usec_t MonotonicTimeOf(const timeval& when, bool monotonic) {
    if (monotonic) {
        timeval unmarked = when;
        unmarked.tv_usec &= ~kMonotonicMark;
        return pa_timeval_load(&unmarked);
    }
    const std::int64_t due =
        Signed(pa_rtclock_now()) + Signed(pa_timeval_load(&when)) - Signed(WallClockNow());
    return static_cast<pa_usec_t>(std::max<std::int64_t>(due, 0));
}

// The time as libpulse gave it: marked, or on the wall clock.
timeval GivenTimeOf(pa_usec_t due, bool monotonic) {
    timeval when;
    if (monotonic) {
        pa_timeval_store(&when, due);
        when.tv_usec |= kMonotonicMark;
        return when;
    }
    const std::int64_t wall = Signed(WallClockNow()) + Signed(due) - Signed(pa_rtclock_now());
    pa_timeval_store(&when, static_cast<pa_usec_t>(std::max<std::int64_t>(wall, 0)));
    return when;
}

// Microseconds from now until a time on the monotonic clock; negative once it has passed.
std::int64_t MicrosecondsUntil(pa_usec_t due) {
    return Signed(due) - Signed(pa_rtclock_now());
}

template <typename Event, typename Opaque> Event& EventOf(Opaque* event) {
    return *reinterpret_cast<Event*>(event);
}

// Frees the marked events of one kind, telling their destroy callbacks after they left the list.
template <typename Event, typename Opaque>
void CollectDead(std::vector<std::unique_ptr<Event>>& events, pa_mainloop_api* api) {
    std::vector<std::unique_ptr<Event>> dead;
    for (auto& event : events)
        if (event->dead)
            dead.push_back(std::move(event));
    if (dead.empty())
        return;
    std::erase(events, nullptr);
    for (auto& event : dead)
        if (event->destroy)
            event->destroy(api, reinterpret_cast<Opaque*>(event.get()), event->userdata);
}

} // namespace

PulseEventLoop::PulseEventLoop()
    : fApi{this,
           IoNew,
           IoEnable,
           Free<Watch, pa_io_event>,
           SetDestroy<Watch, pa_io_event, pa_io_event_destroy_cb_t>,
           TimeNew,
           TimeRestart,
           Free<Timer, pa_time_event>,
           SetDestroy<Timer, pa_time_event, pa_time_event_destroy_cb_t>,
           DeferNew,
           DeferEnable,
           Free<Deferred, pa_defer_event>,
           SetDestroy<Deferred, pa_defer_event, pa_defer_event_destroy_cb_t>,
           Quit},
      fEpoll(epoll_create1(EPOLL_CLOEXEC)),
      fTimer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!Valid())
        return;
    epoll_event timer{EPOLLIN, {.ptr = nullptr}};
    epoll_ctl(fEpoll, EPOLL_CTL_ADD, fTimer, &timer);
    fNotifier = std::make_unique<QSocketNotifier>(fEpoll, QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { Dispatch(); });
}

PulseEventLoop::~PulseEventLoop() {
    fNotifier.reset();
    for (auto& watch : fWatches)
        if (!watch->dead)
            Unwatch(*watch);
    for (auto& watch : fWatches)
        watch->dead = true;
    for (auto& timer : fTimers)
        timer->dead = true;
    for (auto& deferred : fDeferred)
        deferred->dead = true;
    fCollectDue = true;
    Collect();
    if (fTimer >= 0)
        close(fTimer);
    if (fEpoll >= 0)
        close(fEpoll);
}

void PulseEventLoop::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        pollfd set{fEpoll, POLLIN, 0};
        if (poll(&set, 1, -1) < 0 && errno != EINTR)
            return;
        Dispatch();
    }
}

// Handles what is ready, round after round, until nothing is; then collects the events freed
// meanwhile, holds input if asked and sets the timer for whatever comes next.
void PulseEventLoop::Dispatch() {
    fDispatching = true;
    for (int round = 0; round < kMaxRounds; ++round) {
        epoll_event ready[kBatch];
        const int count = epoll_wait(fEpoll, ready, kBatch, 0);
        for (int i = 0; i < count; ++i)
            Handle(ready[i]);
        TellFailures();
        EndHoldIfDue();
        RunTimers();
        RunDeferred();
        if (count <= 0)
            break;
    }
    fDispatching = false;
    Collect();
    if (!fHeld && HoldInputUntil) {
        const Clock::time_point until = HoldInputUntil();
        if (until > Clock::now())
            Hold(until);
    }
    ArmTimer();
}

// A watch freed earlier in this round is still there, marked: it left the set, but epoll may
// have reported it before.
void PulseEventLoop::Handle(const epoll_event& ready) {
    if (!ready.data.ptr) {
        std::uint64_t expirations;
        (void)!read(fTimer, &expirations, sizeof expirations);
        return;
    }
    Watch& watch = *static_cast<Watch*>(ready.data.ptr);
    if (!watch.dead)
        watch.callback(&fApi, reinterpret_cast<pa_io_event*>(&watch), watch.fd,
                       IoFlagsOf(ready.events), watch.userdata);
}

void PulseEventLoop::TellFailures() {
    for (std::size_t i = 0; i < fWatches.size(); ++i) {
        Watch& watch = *fWatches[i];
        if (!FailureUntold(watch))
            continue;
        watch.failureTold = true;
        watch.callback(&fApi, reinterpret_cast<pa_io_event*>(&watch), watch.fd,
                       static_cast<pa_io_event_flags_t>(PA_IO_EVENT_ERROR | PA_IO_EVENT_HANGUP),
                       watch.userdata);
    }
}

bool PulseEventLoop::FailureUntold(const Watch& watch) {
    return watch.failed && !watch.failureTold && !watch.dead;
}

// A timer that fires is spent; its callback may restart it.
void PulseEventLoop::RunTimers() {
    for (std::size_t i = 0; i < fTimers.size(); ++i) {
        Timer& timer = *fTimers[i];
        if (timer.dead || !timer.due || MicrosecondsUntil(*timer.due) > 0)
            continue;
        const timeval when = GivenTimeOf(*timer.due, timer.monotonic);
        timer.due.reset();
        timer.callback(&fApi, reinterpret_cast<pa_time_event*>(&timer), &when, timer.userdata);
    }
}

void PulseEventLoop::RunDeferred() {
    for (std::size_t i = 0; i < fDeferred.size(); ++i) {
        Deferred& deferred = *fDeferred[i];
        if (!deferred.dead && deferred.enabled)
            deferred.callback(&fApi, reinterpret_cast<pa_defer_event*>(&deferred),
                              deferred.userdata);
    }
}

void PulseEventLoop::EndHoldIfDue() {
    if (!fHeld || Clock::now() < fHeldUntil)
        return;
    fHeld = false;
    WatchingAll();
}

void PulseEventLoop::Hold(Clock::time_point until) {
    fHeld = true;
    fHeldUntil = until;
    WatchingAll();
}

void PulseEventLoop::WatchingAll() {
    for (auto& watch : fWatches)
        if (!watch->dead)
            Watching(*watch);
}

// The set keeps what it watches for when nothing changed.
void PulseEventLoop::Watching(Watch& watch) {
    const std::uint32_t wanted = Wanted(watch.flags);
    if (watch.failed || wanted == watch.watched)
        return;
    epoll_event event{wanted, {.ptr = &watch}};
    epoll_ctl(fEpoll, EPOLL_CTL_MOD, watch.watchedFd, &event);
    watch.watched = wanted;
}

// Nothing while held: input is held whatever libpulse asks for.
std::uint32_t PulseEventLoop::Wanted(pa_io_event_flags_t flags) const {
    return fHeld ? 0u : EpollFlagsOf(flags);
}

// Into the set, through a duplicate when the descriptor is there already for another event.
bool PulseEventLoop::StartWatching(Watch& watch) {
    epoll_event event{watch.watched, {.ptr = &watch}};
    if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, watch.fd, &event) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    watch.watchedFd = fcntl(watch.fd, F_DUPFD_CLOEXEC, 0);
    if (watch.watchedFd < 0)
        return false;
    if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, watch.watchedFd, &event) == 0)
        return true;
    close(std::exchange(watch.watchedFd, watch.fd));
    return false;
}

// Out of the set while the descriptor is still open, so that the entry is the watch's own.
void PulseEventLoop::Unwatch(Watch& watch) {
    if (watch.failed)
        return;
    epoll_ctl(fEpoll, EPOLL_CTL_DEL, watch.watchedFd, nullptr);
    if (watch.watchedFd != watch.fd)
        close(watch.watchedFd);
}

// For the earliest of the timers and the hold's end; at once while deferred events are pending,
// a failure is to be told or freed events wait to be collected. A dispatch under way sets it
// when it ends.
void PulseEventLoop::ArmTimer() {
    if (fDispatching)
        return;
    std::optional<std::int64_t> wait;
    const auto sooner = [&wait](std::int64_t microseconds) {
        wait = std::min(wait.value_or(microseconds), microseconds);
    };
    for (const auto& timer : fTimers)
        if (!timer->dead && timer->due)
            sooner(MicrosecondsUntil(*timer->due));
    for (const auto& deferred : fDeferred)
        if (!deferred->dead && deferred->enabled)
            sooner(0);
    if (fCollectDue ||
        std::ranges::any_of(fWatches, [](const auto& w) { return FailureUntold(*w); }))
        sooner(0);
    if (fHeld)
        sooner(std::chrono::ceil<std::chrono::microseconds>(fHeldUntil - Clock::now()).count());
    itimerspec arm{};
    if (wait) {
        const std::int64_t microseconds = std::max<std::int64_t>(*wait, 1);
        arm.it_value = {static_cast<time_t>(microseconds / 1000000),
                        static_cast<long>(microseconds % 1000000 * 1000)};
    }
    timerfd_settime(fTimer, 0, &arm, nullptr);
}

void PulseEventLoop::Collect() {
    if (fDispatching || !fCollectDue)
        return;
    fCollectDue = false;
    CollectDead<Watch, pa_io_event>(fWatches, &fApi);
    CollectDead<Timer, pa_time_event>(fTimers, &fApi);
    CollectDead<Deferred, pa_defer_event>(fDeferred, &fApi);
}

// libpulse never checks what this gives, so it never gives null. A descriptor epoll refuses (a
// regular file: EPERM; no memory, or no duplicate to be had) gets a watch outside the set, which
// the next dispatch reports once as an error and hang-up: libpulse then fails the connection, and
// the device's driver connects again, rather than waiting on a descriptor nobody watches.
pa_io_event* PulseEventLoop::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t flags,
                                   pa_io_event_cb_t callback, void* userdata) {
    auto* loop = static_cast<PulseEventLoop*>(api->userdata);
    loop->fWatches.push_back(std::make_unique<Watch>(
        Watch{loop, fd, fd, loop->Wanted(flags), flags, callback, userdata}));
    Watch& watch = *loop->fWatches.back();
    if (!loop->StartWatching(watch)) {
        watch.failed = true;
        loop->ArmTimer();
    }
    return reinterpret_cast<pa_io_event*>(&watch);
}

void PulseEventLoop::IoEnable(pa_io_event* event, pa_io_event_flags_t flags) {
    Watch& watch = EventOf<Watch>(event);
    watch.flags = flags;
    watch.loop->Watching(watch);
}

pa_time_event* PulseEventLoop::TimeNew(pa_mainloop_api* api, const timeval* when,
                                       pa_time_event_cb_t callback, void* userdata) {
    auto* loop = static_cast<PulseEventLoop*>(api->userdata);
    loop->fTimers.push_back(std::make_unique<Timer>(Timer{loop, {}, false, callback, userdata}));
    auto* event = reinterpret_cast<pa_time_event*>(loop->fTimers.back().get());
    TimeRestart(event, when);
    return event;
}

void PulseEventLoop::TimeRestart(pa_time_event* event, const timeval* when) {
    Timer& timer = EventOf<Timer>(event);
    timer.due.reset();
    if (when) {
        timer.monotonic = (when->tv_usec & kMonotonicMark) != 0;
        timer.due = MonotonicTimeOf(*when, timer.monotonic);
    }
    timer.loop->ArmTimer();
}

pa_defer_event* PulseEventLoop::DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback,
                                         void* userdata) {
    auto* loop = static_cast<PulseEventLoop*>(api->userdata);
    loop->fDeferred.push_back(std::make_unique<Deferred>(Deferred{loop, true, callback, userdata}));
    loop->ArmTimer();
    return reinterpret_cast<pa_defer_event*>(loop->fDeferred.back().get());
}

void PulseEventLoop::DeferEnable(pa_defer_event* event, int enabled) {
    Deferred& deferred = EventOf<Deferred>(event);
    deferred.enabled = enabled != 0;
    if (deferred.enabled)
        deferred.loop->ArmTimer();
}

// Marked now, collected once no dispatch is under way: the end of the current one, or the next,
// which the timer brings at once.
template <typename Event, typename Opaque> void PulseEventLoop::Free(Opaque* event) {
    Event& freed = EventOf<Event>(event);
    if constexpr (std::is_same_v<Event, Watch>)
        freed.loop->Unwatch(freed);
    freed.dead = true;
    freed.loop->fCollectDue = true;
    freed.loop->ArmTimer();
}

template <typename Event, typename Opaque, typename DestroyCallback>
void PulseEventLoop::SetDestroy(Opaque* event, DestroyCallback callback) {
    EventOf<Event>(event).destroy = callback;
}

} // namespace platform
