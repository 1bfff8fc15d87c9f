// Bounded calls: every job runs on one worker thread that stays; a job that overruns its bound
// leaves the caller without a result and refuses the calls made while it runs, without running
// their jobs or starting a thread; a job stalled for good does not keep the program from ending.
#include "platform/mixer/BoundedCall.h"

#include "ProcessThreads.h"
#include "media/ChildRun.h"
#include "media/SoundServer.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <unistd.h>

using namespace platform;

namespace {

TEST(BoundedCall, JobsRunOnOneWorkerThreadThatStays) {
    const auto first = CallBounded([] { return gettid(); });
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(*first, gettid());
    const std::set<int> threads = ProcessThreads();
    EXPECT_TRUE(threads.contains(*first));
    for (int call = 0; call < 20; ++call) {
        EXPECT_EQ(CallBounded([] { return gettid(); }), first) << call;
        EXPECT_EQ(ProcessThreads(), threads) << call;
    }
}

TEST(BoundedCall, AnOverrunJobCostsOneWaitingJobUntilItEnds) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    constexpr auto Bound = std::chrono::milliseconds(20);
    EXPECT_EQ(CallBounded(
                  [released] {
                      released.wait();
                      return 1;
                  },
                  Bound),
              std::nullopt);
    const std::set<int> threads = ProcessThreads();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(CallBounded([ran] { return *ran = true; }), std::nullopt) << call;
        EXPECT_EQ(ProcessThreads(), threads) << call;
    }
    release.set_value();
    // Once the overrun job has ended, calls work again, each with its own result.
    EXPECT_TRUE(testmedia::Eventually([] { return CallBounded([] { return 2; }) == 2; }));
    EXPECT_FALSE(*ran);
}

TEST(BoundedCall, AJobStalledForGoodLetsTheProgramEnd) {
    QString output;
    EXPECT_TRUE(
        testmedia::RunChild("BoundedCallChild.*", QProcessEnvironment::systemEnvironment(), output))
        << output.toStdString();
}

// Runs only in the child of the test above, which then ends with the job still waiting.
TEST(BoundedCallChild, LeavesAJobStalledForGood) {
    if (!testmedia::IsChildRun())
        GTEST_SKIP() << "run by BoundedCall.AJobStalledForGoodLetsTheProgramEnd";
    constexpr auto Bound = std::chrono::milliseconds(20);
    EXPECT_EQ(CallBounded([] { return pause(); }, Bound), std::nullopt);
}

} // namespace
