// Under ThreadSanitizer only: a thread joined through pthread_clockjoin_np is seen as joined.
// Qt 6.11's QThread starts its threads joinable and joins them in wait() with that call (Qt 6.8
// and before start them detached), which the sanitizer's runtime (gcc 16's too) does not
// intercept, unlike pthread_join and pthread_timedjoin_np: each such thread stays finished and
// never joined (a "thread leak" at exit), and its pthread_t stays registered, so a new thread
// the C library gives the same one stops the runtime at a failed check. The join goes through
// pthread_timedjoin_np instead, its deadline moved from the caller's clock to the real-time clock
// that call measures against.
#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

// DEADLINE on CLOCK, as the same time from now on the real-time clock.
bool OnRealTimeClock(clockid_t clock, const timespec& deadline, timespec& realTime) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0 || clock_gettime(CLOCK_REALTIME, &realTime) != 0)
        return false;
    realTime.tv_sec += deadline.tv_sec - now.tv_sec;
    realTime.tv_nsec += deadline.tv_nsec - now.tv_nsec;
    if (realTime.tv_nsec < 0) {
        realTime.tv_nsec += kNanosecondsPerSecond;
        --realTime.tv_sec;
    } else if (realTime.tv_nsec >= kNanosecondsPerSecond) {
        realTime.tv_nsec -= kNanosecondsPerSecond;
        ++realTime.tv_sec;
    }
    return true;
}

} // namespace

extern "C" int pthread_clockjoin_np(pthread_t thread, void** result, clockid_t clock,
                                    const timespec* deadline) {
    if (deadline == nullptr)
        return pthread_join(thread, result);
    if (clock == CLOCK_REALTIME)
        return pthread_timedjoin_np(thread, result, deadline);
    timespec realTime{};
    if (!OnRealTimeClock(clock, *deadline, realTime))
        return EINVAL;
    return pthread_timedjoin_np(thread, result, &realTime);
}
