// libpulse's loop on the UI thread, driven through its pa_mainloop_api as libpulse drives it, over
// pipes: held input waits while timers run; a hang-up still comes while held; a watch freed and
// made again in its own callback (libpulse does so around every read) keeps watching, also when
// its number now names a new descriptor; a freed watch is watched no more, even while another
// descriptor keeps its file open, and never deafens the watch that comes after it; a descriptor
// that cannot be watched is reported as failed; deferred events run until disabled; every destroy
// callback is told, after the free; timers keep to the monotonic clock.
#include "platform/wavein/PulseEventLoop.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cstdio>

#include <unistd.h>

using platform::PulseEventLoop;

namespace {

struct Recorder {
    std::vector<std::string> seen;
    int destroyed = 0;
};

Recorder& RecorderOf(void* userdata) {
    return *static_cast<Recorder*>(userdata);
}

// Records a byte read as "input"; a hang-up (or anything else) is recorded and ends the watch.
void Reads(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
           void* userdata) {
    Recorder& recorder = RecorderOf(userdata);
    char byte;
    if (flags & PA_IO_EVENT_INPUT && read(fd, &byte, 1) == 1) {
        recorder.seen.push_back("input");
        return;
    }
    recorder.seen.push_back(flags & PA_IO_EVENT_HANGUP ? "hang-up" : "other");
    api->io_free(event);
}

template <typename Event> void Destroyed(pa_mainloop_api*, Event*, void* userdata) {
    ++RecorderOf(userdata).destroyed;
}

// As libpulse's I/O channel does: the watch is freed before each read and made again after it.
void ReadsAndRenews(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t,
                    void* userdata) {
    api->io_free(event);
    char byte;
    if (read(fd, &byte, 1) == 1)
        RecorderOf(userdata).seen.push_back("input");
    pa_io_event* again = api->io_new(api, fd, PA_IO_EVENT_INPUT, ReadsAndRenews, userdata);
    api->io_set_destroy(again, Destroyed<pa_io_event>);
}

void Records(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
    RecorderOf(userdata).seen.push_back("timer");
}

void Writes(pa_mainloop_api*, pa_time_event*, const timeval*, void* pipe) {
    ASSERT_EQ(write(static_cast<int*>(pipe)[1], "x", 1), 1);
}

void ClosesTheWriter(pa_mainloop_api*, pa_time_event*, const timeval*, void* pipe) {
    int& writer = static_cast<int*>(pipe)[1];
    close(std::exchange(writer, -1));
}

void Nothing(pa_mainloop_api*, pa_time_event*, const timeval*, void*) {}

pa_time_event* TimerIn(pa_mainloop_api* api, pa_usec_t microseconds, pa_time_event_cb_t callback,
                       void* userdata) {
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), microseconds);
    return api->time_new(api, &when, callback, userdata);
}

// A time on libpulse's monotonic clock, marked as such the way libpulse marks it (a bit of
// tv_usec that no count of microseconds reaches).
constexpr suseconds_t kMonotonicMark = 1 << 30;
timeval MonotonicIn(pa_usec_t microseconds) {
    timeval when;
    pa_timeval_store(&when, pa_rtclock_now() + microseconds);
    when.tv_usec |= kMonotonicMark;
    return when;
}

// Runs a function given as the timer's user data.
void Calls(pa_mainloop_api*, pa_time_event*, const timeval*, void* function) {
    (*static_cast<std::function<void()>*>(function))();
}

class PulseEventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fLoop->Valid());
        ASSERT_EQ(pipe(fPipe), 0);
    }
    void TearDown() override {
        for (int fd : fPipe)
            if (fd >= 0)
                close(fd);
    }
    // Holds input for `microseconds` after the first dispatch, which a timer due at once starts.
    // `begun` runs as the hold begins: what it sets off can only come while input is held, however
    // late the first dispatch comes.
    void HoldOnceFor(pa_usec_t microseconds, std::function<void()> begun) {
        fLoop->HoldInputUntil = [microseconds, begun, held = false]() mutable {
            const auto now = PulseEventLoop::Clock::now();
            if (std::exchange(held, true))
                return now;
            begun();
            return now + std::chrono::microseconds(microseconds);
        };
        TimerIn(fApi, 0, Nothing, nullptr);
    }

    // Runs the loop until something is seen; gives how many times it woke meanwhile.
    int RunUntilSeen() {
        int wakeUps = 0;
        fLoop->RunUntil([&] {
            ++wakeUps;
            return !fRecorder.seen.empty();
        });
        return wakeUps;
    }

    std::unique_ptr<PulseEventLoop> fLoop = std::make_unique<PulseEventLoop>();
    pa_mainloop_api* fApi = fLoop->Api();
    int fPipe[2] = {-1, -1};
    Recorder fRecorder;
};

// A byte written 10 ms into the hold is held until 200 ms, so the 50 ms timer comes first.
TEST_F(PulseEventLoopTest, HeldInputWaitsForTheHoldWhileTimersRun) {
    HoldOnceFor(200000, [&] { TimerIn(fApi, 10000, Writes, fPipe); });
    fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    TimerIn(fApi, 50000, Records, &fRecorder);
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 2; });
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"timer", "input"}));
}

TEST_F(PulseEventLoopTest, AHangUpComesWhileInputIsHeld) {
    HoldOnceFor(60 * 1000000, [&] { TimerIn(fApi, 20000, ClosesTheWriter, fPipe); });
    fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    TimerIn(fApi, 10 * 1000000, Records, &fRecorder);
    fLoop->RunUntil([&] { return !fRecorder.seen.empty(); });
    EXPECT_EQ(fRecorder.seen.front(), "hang-up");
}

TEST_F(PulseEventLoopTest, AWatchFreedAndMadeAgainInItsCallbackKeepsWatching) {
    pa_io_event* first =
        fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, ReadsAndRenews, &fRecorder);
    fApi->io_set_destroy(first, Destroyed<pa_io_event>);
    ASSERT_EQ(write(fPipe[1], "abc", 3), 3);
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 3; });
    EXPECT_EQ(fRecorder.seen.size(), 3u);
    EXPECT_EQ(fRecorder.destroyed, 3) << "each freed watch is told once";
    fLoop.reset();
    EXPECT_EQ(fRecorder.destroyed, 4) << "the last one, when the loop goes";
}

// libpulse connecting again in one callback: the old socket's watch freed and the socket closed,
// the new socket given the same number and watched for the same.
TEST_F(PulseEventLoopTest, ADescriptorNumberGivenToANewDescriptorIsWatchedAfresh) {
    struct Reopening {
        Recorder* recorder;
        int* oldPipe;
        int newPipe[2] = {-1, -1};
    } reopening{&fRecorder, fPipe};
    fApi->io_new(
        fApi, fPipe[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t, void* userdata) {
            auto& reopening = *static_cast<Reopening*>(userdata);
            api->io_free(event);
            close(std::exchange(reopening.oldPipe[0], -1));
            ASSERT_EQ(pipe(reopening.newPipe), 0);
            EXPECT_EQ(reopening.newPipe[0], fd) << "the number was not given again";
            api->io_new(api, reopening.newPipe[0], PA_IO_EVENT_INPUT, Reads, reopening.recorder);
            ASSERT_EQ(write(reopening.newPipe[1], "y", 1), 1);
        },
        &reopening);
    ASSERT_EQ(write(fPipe[1], "x", 1), 1);
    TimerIn(fApi, 5 * 1000000, Records, &fRecorder);
    fLoop->RunUntil([&] { return !fRecorder.seen.empty(); });
    EXPECT_EQ(fRecorder.seen.front(), "input");
    for (int fd : reopening.newPipe)
        if (fd >= 0)
            close(fd);
}

// libpulse frees the watch of a descriptor and closes it (a shared-memory channel's eventfd, which
// the server also holds): input on the file afterwards reaches nothing, and the loop stays asleep.
TEST_F(PulseEventLoopTest, AFreedWatchIsWatchedNoMoreWhileAnotherDescriptorHoldsItsFile) {
    const int holder = dup(fPipe[0]);
    ASSERT_GE(holder, 0);
    pa_io_event* watch = fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    std::function<void()> freeCloseAndWrite = [&] {
        fApi->io_free(watch);
        close(std::exchange(fPipe[0], -1));
        ASSERT_EQ(write(fPipe[1], "x", 1), 1);
    };
    TimerIn(fApi, 0, Calls, &freeCloseAndWrite);
    TimerIn(fApi, 200000, Records, &fRecorder);
    const int wakeUps = RunUntilSeen();
    close(holder);
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"timer"}));
    EXPECT_LT(wakeUps, 20) << "the loop spins on the freed watch's file";
}

// Within one pass: a watch freed and its descriptor closed, then a second watch of a descriptor
// the set already holds, which the loop watches through a duplicate that takes the closed number.
TEST_F(PulseEventLoopTest, AWatchOnTheNumberOfOneFreedInTheSamePassKeepsWatching) {
    int other[2];
    ASSERT_EQ(pipe(other), 0);
    pa_io_event* first = fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    fApi->io_new(fApi, other[0], PA_IO_EVENT_NULL, Reads, &fRecorder);
    std::function<void()> freeAndWatchAgain = [&] {
        fApi->io_free(first);
        close(std::exchange(fPipe[0], -1)); // the lowest free number: the duplicate's
        fApi->io_new(fApi, other[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    };
    std::function<void()> writeLater = [&] { ASSERT_EQ(write(other[1], "x", 1), 1); };
    TimerIn(fApi, 0, Calls, &freeAndWatchAgain);
    TimerIn(fApi, 20000, Calls, &writeLater);
    TimerIn(fApi, 2 * 1000000, Records, &fRecorder);
    RunUntilSeen();
    EXPECT_EQ(fRecorder.seen.front(), "input");
    for (int fd : other)
        close(fd);
}

// A watch of a duplicate freed, the descriptor closed and its number given to a new one, which is
// watched: the new watch hears the new file.
TEST_F(PulseEventLoopTest, ANewDescriptorOnTheNumberOfAFreedDuplicateWatchIsHeard) {
    pa_io_event* plain = fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_NULL, Reads, &fRecorder);
    pa_io_event* duplicate = fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    fApi->io_free(plain);
    int reopened[2] = {-1, -1};
    std::function<void()> freeAndReopen = [&] {
        fApi->io_free(duplicate);
        const int number = std::exchange(fPipe[0], -1);
        close(number);
        ASSERT_EQ(pipe(reopened), 0);
        ASSERT_EQ(reopened[0], number) << "the number was not given again";
        fApi->io_new(fApi, reopened[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    };
    std::function<void()> writeLater = [&] { ASSERT_EQ(write(reopened[1], "x", 1), 1); };
    TimerIn(fApi, 0, Calls, &freeAndReopen);
    TimerIn(fApi, 20000, Calls, &writeLater);
    TimerIn(fApi, 2 * 1000000, Records, &fRecorder);
    RunUntilSeen();
    EXPECT_EQ(fRecorder.seen.front(), "input");
    for (int fd : reopened)
        if (fd >= 0)
            close(fd);
}

// epoll takes no regular file: the watch still exists for libpulse, and reports a failure once.
TEST_F(PulseEventLoopTest, ADescriptorThatCannotBeWatchedIsReportedAsFailed) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    pa_io_event* watch =
        fApi->io_new(fApi, fileno(file.get()), PA_IO_EVENT_INPUT, Reads, &fRecorder);
    ASSERT_NE(watch, nullptr);
    fApi->io_set_destroy(watch, Destroyed<pa_io_event>);
    TimerIn(fApi, 100000, Records, &fRecorder);
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 2; });
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"hang-up", "timer"}));
    EXPECT_EQ(fRecorder.destroyed, 1);
}

// As libpulse's own loops do: told when the loop next runs, never inside the free call.
TEST_F(PulseEventLoopTest, DestroyCallbacksComeAfterTheFree) {
    pa_io_event* watch = fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    fApi->io_set_destroy(watch, [](pa_mainloop_api*, pa_io_event*, void* userdata) {
        RecorderOf(userdata).seen.push_back("destroyed");
    });
    fApi->io_free(watch);
    fRecorder.seen.push_back("freed");
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 2; });
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"freed", "destroyed"}));
}

// A time libpulse marks as its monotonic clock's is due on that clock (not taken for a wall-clock
// time long past) and handed back as given.
TEST_F(PulseEventLoopTest, ATimeOnTheMonotonicClockIsDueOnIt) {
    struct Monotonic {
        Recorder* recorder;
        timeval given;
        timeval handedBack{};
    } monotonic{&fRecorder, MonotonicIn(300000)};
    fApi->time_new(
        fApi, &monotonic.given,
        [](pa_mainloop_api*, pa_time_event*, const timeval* when, void* userdata) {
            auto& monotonic = *static_cast<Monotonic*>(userdata);
            monotonic.handedBack = *when;
            monotonic.recorder->seen.push_back("monotonic");
        },
        &monotonic);
    TimerIn(fApi, 100000, Records, &fRecorder);
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 2; });
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"timer", "monotonic"}));
    EXPECT_EQ(monotonic.handedBack.tv_sec, monotonic.given.tv_sec);
    EXPECT_EQ(monotonic.handedBack.tv_usec, monotonic.given.tv_usec);
}

// A deferred event runs once per pass for as long as it stays enabled.
TEST_F(PulseEventLoopTest, ADeferredEventRunsUntilDisabledAndIsToldWhenTheLoopGoes) {
    struct Counted {
        Recorder* recorder;
        int runs = 0;
    } counted{&fRecorder};
    pa_defer_event* deferred = fApi->defer_new(
        fApi,
        [](pa_mainloop_api* api, pa_defer_event* event, void* userdata) {
            if (++static_cast<Counted*>(userdata)->runs == 3)
                api->defer_enable(event, 0);
        },
        &counted);
    fApi->defer_set_destroy(deferred, [](pa_mainloop_api*, pa_defer_event*, void* userdata) {
        ++static_cast<Counted*>(userdata)->recorder->destroyed;
    });
    TimerIn(fApi, 100000, Records, &fRecorder);
    fLoop->RunUntil([&] { return !fRecorder.seen.empty(); });
    EXPECT_EQ(counted.runs, 3);
    fLoop.reset();
    EXPECT_EQ(fRecorder.destroyed, 1);
}

} // namespace
