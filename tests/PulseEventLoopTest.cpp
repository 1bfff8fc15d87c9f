// libpulse's loop on the UI thread, driven through its pa_mainloop_api as libpulse drives it, over
// a pipe: held input waits while timers run; a hang-up still comes while held; a watch freed and
// made again in its own callback (libpulse does so around every read) keeps watching, also when
// its number now names a new descriptor; deferred events run until disabled; every destroy
// callback is told.
#include "platform/wavein/PulseEventLoop.h"

#include <pulse/timeval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    void HoldOnceFor(pa_usec_t microseconds) {
        fLoop->HoldInputUntil = [microseconds, held = false]() mutable {
            const auto now = PulseEventLoop::Clock::now();
            return std::exchange(held, true) ? now : now + std::chrono::microseconds(microseconds);
        };
        TimerIn(fApi, 0, Nothing, nullptr);
    }

    std::unique_ptr<PulseEventLoop> fLoop = std::make_unique<PulseEventLoop>();
    pa_mainloop_api* fApi = fLoop->Api();
    int fPipe[2] = {-1, -1};
    Recorder fRecorder;
};

// A byte written 10 ms in is held until 200 ms, so the 50 ms timer comes first.
TEST_F(PulseEventLoopTest, HeldInputWaitsForTheHoldWhileTimersRun) {
    HoldOnceFor(200000);
    fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    TimerIn(fApi, 10000, Writes, fPipe);
    TimerIn(fApi, 50000, Records, &fRecorder);
    fLoop->RunUntil([&] { return fRecorder.seen.size() >= 2; });
    EXPECT_EQ(fRecorder.seen, (std::vector<std::string>{"timer", "input"}));
}

TEST_F(PulseEventLoopTest, AHangUpComesWhileInputIsHeld) {
    HoldOnceFor(60 * 1000000);
    fApi->io_new(fApi, fPipe[0], PA_IO_EVENT_INPUT, Reads, &fRecorder);
    TimerIn(fApi, 20000, ClosesTheWriter, fPipe);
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
