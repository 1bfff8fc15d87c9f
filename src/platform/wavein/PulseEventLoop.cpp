#include "platform/wavein/PulseEventLoop.h"

#include <QSocketNotifier>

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

namespace platform {

// libpulse sees its events as opaque pointers; these are what they point to. Freed events stay,
// marked, until no dispatch is under way, so that nothing it still holds is gone. A freed watch
// also stays in the epoll set until then: libpulse frees and makes again the watch of its socket
// around every read, and the new one takes the old one's place.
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
};

struct PulseEventLoop::Timer {
    PulseEventLoop* loop;
    std::optional<timeval> when; // wall-clock time, as libpulse gives it to a loop not its own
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

// What a watch is watched for before the set has been told.
constexpr std::uint32_t kUnknown = ~0u;

// Events handled per epoll_wait, and rounds per dispatch before the UI thread gets a turn.
constexpr int kBatch = 8;
constexpr int kMaxRounds = 64;

std::uint32_t EpollFlagsOf(pa_io_event_flags_t flags) {
    return (flags & PA_IO_EVENT_INPUT ? EPOLLIN : 0u) |
           (flags & PA_IO_EVENT_OUTPUT ? EPOLLOUT : 0u);
}

pa_io_event_flags_t IoFlagsOf(std::uint32_t events) {
    return static_cast<pa_io_event_flags_t>(
        (events & EPOLLIN ? PA_IO_EVENT_INPUT : 0) | (events & EPOLLOUT ? PA_IO_EVENT_OUTPUT : 0) |
        (events & EPOLLHUP ? PA_IO_EVENT_HANGUP : 0) | (events & EPOLLERR ? PA_IO_EVENT_ERROR : 0));
}

// Microseconds from now until a wall-clock time; negative once it has passed.
std::int64_t MicrosecondsUntil(const timeval& when) {
    timeval now;
    pa_gettimeofday(&now);
    return static_cast<std::int64_t>(pa_timeval_load(&when)) -
           static_cast<std::int64_t>(pa_timeval_load(&now));
}

template <typename Event, typename Opaque> Event& EventOf(Opaque* event) {
    return *reinterpret_cast<Event*>(event);
}

// Frees the marked events of one kind, telling their destroy callbacks after they left the list.
template <typename Event, typename Opaque>
void CollectDead(std::vector<std::unique_ptr<Event>>& events, pa_mainloop_api* api,
                 const std::function<void(Event&)>& leave = {}) {
    std::vector<std::unique_ptr<Event>> dead;
    for (auto& event : events)
        if (event->dead)
            dead.push_back(std::move(event));
    if (dead.empty())
        return;
    std::erase(events, nullptr);
    for (auto& event : dead) {
        if (leave)
            leave(*event);
        if (event->destroy)
            event->destroy(api, reinterpret_cast<Opaque*>(event.get()), event->userdata);
    }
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
        watch->dead = true;
    for (auto& timer : fTimers)
        timer->dead = true;
    for (auto& deferred : fDeferred)
        deferred->dead = true;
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

// Handles what is ready, round after round, until nothing is; then holds input if asked and sets
// the timer for whatever comes next.
void PulseEventLoop::Dispatch() {
    fDispatching = true;
    for (int round = 0; round < kMaxRounds; ++round) {
        epoll_event ready[kBatch];
        const int count = epoll_wait(fEpoll, ready, kBatch, 0);
        for (int i = 0; i < count; ++i)
            Handle(ready[i]);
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

// A timer that fires is spent; its callback may restart it.
void PulseEventLoop::RunTimers() {
    for (std::size_t i = 0; i < fTimers.size(); ++i) {
        Timer& timer = *fTimers[i];
        if (timer.dead || !timer.when || MicrosecondsUntil(*timer.when) > 0)
            continue;
        const timeval when = *timer.when;
        timer.when.reset();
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

// The set keeps what it watches for when nothing changed. A descriptor closed meanwhile has left
// the set by itself; its number may now be another's, which is added afresh.
void PulseEventLoop::Watching(Watch& watch) {
    const std::uint32_t wanted = Wanted(watch.flags);
    if (wanted == watch.watched)
        return;
    epoll_event event{wanted, {.ptr = &watch}};
    if (epoll_ctl(fEpoll, EPOLL_CTL_MOD, watch.watchedFd, &event) < 0 && errno == ENOENT)
        epoll_ctl(fEpoll, EPOLL_CTL_ADD, watch.watchedFd, &event);
    watch.watched = wanted;
}

// Nothing while held: input is held whatever libpulse asks for.
std::uint32_t PulseEventLoop::Wanted(pa_io_event_flags_t flags) const {
    return fHeld ? 0u : EpollFlagsOf(flags);
}

// For the earliest of the timers and the hold's end; at once while deferred events are pending. A
// dispatch under way sets it when it ends.
void PulseEventLoop::ArmTimer() {
    if (fDispatching)
        return;
    std::optional<std::int64_t> wait;
    const auto sooner = [&wait](std::int64_t microseconds) {
        wait = std::min(wait.value_or(microseconds), microseconds);
    };
    for (const auto& timer : fTimers)
        if (!timer->dead && timer->when)
            sooner(MicrosecondsUntil(*timer->when));
    for (const auto& deferred : fDeferred)
        if (!deferred->dead && deferred->enabled)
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
    if (fDispatching)
        return;
    CollectDead<Watch, pa_io_event>(fWatches, &fApi, [this](Watch& watch) {
        epoll_ctl(fEpoll, EPOLL_CTL_DEL, watch.watchedFd, nullptr);
        if (watch.watchedFd != watch.fd)
            close(watch.watchedFd);
    });
    CollectDead<Timer, pa_time_event>(fTimers, &fApi);
    CollectDead<Deferred, pa_defer_event>(fDeferred, &fApi);
}

pa_io_event* PulseEventLoop::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t flags,
                                   pa_io_event_cb_t callback, void* userdata) {
    auto* loop = static_cast<PulseEventLoop*>(api->userdata);
    if (Watch* freed = loop->FreedWatchOf(fd)) {
        if (freed->destroy)
            freed->destroy(api, reinterpret_cast<pa_io_event*>(freed), freed->userdata);
        // Told again even when it watches for the same: the descriptor may have been closed and
        // its number given to a new one, which the set does not hold yet.
        *freed = Watch{loop, fd, freed->watchedFd, kUnknown, flags, callback, userdata};
        loop->Watching(*freed);
        return reinterpret_cast<pa_io_event*>(freed);
    }
    const std::uint32_t wanted = loop->Wanted(flags);
    auto watch = std::make_unique<Watch>(Watch{loop, fd, fd, wanted, flags, callback, userdata});
    epoll_event event{wanted, {.ptr = watch.get()}};
    if (epoll_ctl(loop->fEpoll, EPOLL_CTL_ADD, fd, &event) < 0) {
        if (errno != EEXIST)
            return nullptr;
        watch->watchedFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (watch->watchedFd < 0 ||
            epoll_ctl(loop->fEpoll, EPOLL_CTL_ADD, watch->watchedFd, &event) < 0) {
            if (watch->watchedFd >= 0)
                close(watch->watchedFd);
            return nullptr;
        }
    }
    loop->fWatches.push_back(std::move(watch));
    return reinterpret_cast<pa_io_event*>(loop->fWatches.back().get());
}

PulseEventLoop::Watch* PulseEventLoop::FreedWatchOf(int fd) {
    for (auto& watch : fWatches)
        if (watch->dead && watch->fd == fd)
            return watch.get();
    return nullptr;
}

void PulseEventLoop::IoEnable(pa_io_event* event, pa_io_event_flags_t flags) {
    Watch& watch = EventOf<Watch>(event);
    watch.flags = flags;
    watch.loop->Watching(watch);
}

pa_time_event* PulseEventLoop::TimeNew(pa_mainloop_api* api, const timeval* when,
                                       pa_time_event_cb_t callback, void* userdata) {
    auto* loop = static_cast<PulseEventLoop*>(api->userdata);
    loop->fTimers.push_back(std::make_unique<Timer>(Timer{loop, {}, callback, userdata}));
    auto* event = reinterpret_cast<pa_time_event*>(loop->fTimers.back().get());
    TimeRestart(event, when);
    return event;
}

void PulseEventLoop::TimeRestart(pa_time_event* event, const timeval* when) {
    Timer& timer = EventOf<Timer>(event);
    timer.when = when ? std::optional<timeval>(*when) : std::nullopt;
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

// A freed event is collected once no dispatch is under way.
template <typename Event, typename Opaque> void PulseEventLoop::Free(Opaque* event) {
    Event& freed = EventOf<Event>(event);
    freed.dead = true;
    freed.loop->Collect();
}

template <typename Event, typename Opaque, typename DestroyCallback>
void PulseEventLoop::SetDestroy(Opaque* event, DestroyCallback callback) {
    EventOf<Event>(event).destroy = callback;
}

} // namespace platform
