// Output volume on the private sound server: its `default` mixer's Master element is the null
// sink's volume, from 0 to 65536 (100 %).
#include "platform/mixer/WaveOut.h"
#include "ProcessThreads.h"
#include "media/SoundServer.h"
#include "platform/mixer/AudioMixer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>

using namespace platform;
using testmedia::SinkVolume;

namespace {

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
    }
};

std::uint32_t ReadVolume() {
    std::uint32_t volume = 0xDEADBEEF;
    EXPECT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    return volume;
}

TEST_F(WaveOut, SetsBothChannelsOfTheSinkAndReadsThemBack) {
    struct Case {
        std::uint32_t volume;
        long left, right;
    };
    const Case cases[] = {
        {0x00000000, 0, 0},         {0x051E051E, 1310, 1310},   {0x7FEE7FEE, 32750, 32750},
        {0xFFDCFFDC, 65501, 65501}, {0xFFFFFFFF, 65536, 65536}, {0x40000100, 256, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.volume);
        ASSERT_EQ(waveOutSetVolume(0, c.volume), MMSYSERR_NOERROR);
        EXPECT_EQ(SinkVolume(), std::make_pair(c.left, c.right));
        EXPECT_EQ(ReadVolume(), c.volume);
    }
}

TEST_F(WaveOut, ReadsWhatTheServerWasSetTo) {
    struct Case {
        long left, right;
        std::uint32_t volume;
    };
    // Above 100 % (a sound server allows it) reads as full volume.
    const Case cases[] = {{16384, 49152, 0xBFFF4000}, {98304, 0, 0x0000FFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << ' ' << c.right);
        testmedia::SetSinkVolume(c.left, c.right);
        EXPECT_EQ(ReadVolume(), c.volume);
    }
}

TEST_F(WaveOut, KnowsOnlyDeviceZero) {
    testmedia::SetSinkVolume(1000, 2000);
    std::uint32_t volume = 0x12345678;
    EXPECT_EQ(waveOutGetVolume(1, &volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(volume, 0x12345678u);
    EXPECT_EQ(waveOutSetVolume(1, 0xFFFFFFFF), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetVolume(0, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(SinkVolume(), std::make_pair(1000L, 2000L));
}

TEST_F(WaveOut, FailsWhereNoServerIsReachableAndChangesNothing) {
    testmedia::SetSinkVolume(1000, 2000);
    QString output;
    EXPECT_TRUE(testmedia::RunWithoutSoundServer("WaveOutWithoutServer.*", output))
        << output.toStdString();
    EXPECT_EQ(SinkVolume(), std::make_pair(1000L, 2000L));
}

// Runs only in the child of the test above.
TEST(WaveOutWithoutServer, ReportsNoDriverAndLeavesTheCellAsItWas) {
    if (!testmedia::IsWithoutSoundServer())
        GTEST_SKIP() << "run by WaveOut.FailsWhereNoServerIsReachableAndChangesNothing";
    std::uint32_t volume = 0x12345678;
    EXPECT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NODRIVER);
    EXPECT_EQ(volume, 0x12345678u);
    EXPECT_EQ(waveOutSetVolume(0, 0xFFFFFFFF), MMSYSERR_NODRIVER);
}

// The private server stopped (SIGSTOP), as a hung daemon; continued again when the guard goes,
// whatever the test's outcome.
class StoppedServer {
public:
    StoppedServer() {
        const char* pid = std::getenv("TONVALE_SOUND_SERVER_PID");
        fPid = pid ? std::atoi(pid) : 0;
        if (fPid > 0 && kill(fPid, SIGSTOP) != 0)
            fPid = 0;
    }
    ~StoppedServer() { Continue(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    bool Stopped() const { return fPid > 0; }
    void Continue() {
        if (fPid > 0)
            kill(fPid, SIGCONT);
        fPid = 0;
    }

private:
    pid_t fPid = 0;
};

// alsa-lib's pulse plugin would wait 30 s for a stopped server: every call gives up after about a
// second, as a call that fails does, and calls made while one still waits fail at once, without a
// thread each. Once the server goes on, the calls work again.
TEST_F(WaveOut, AStoppedServerCostsACallAboutASecondAndChangesNothing) {
    testmedia::SetSinkVolume(1000, 2000);
    ReadVolume(); // alsa-lib has read its configuration while the server answered
    StoppedServer server;
    if (!server.Stopped())
        GTEST_SKIP() << "needs TONVALE_SOUND_SERVER_PID (scripts/with-soundserver)";
    std::size_t threads = 0; // after the first call: its waiting job and the plugin's own thread
    // Far below the plugin's 30 s, far above the bound, whatever the machine's load.
    constexpr auto Limit = std::chrono::seconds(6);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        const auto start = std::chrono::steady_clock::now();
        std::uint32_t volume = 0x12345678;
        EXPECT_NE(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
        EXPECT_EQ(volume, 0x12345678u);
        EXPECT_NE(waveOutSetVolume(0, 0xFFFFFFFF), MMSYSERR_NOERROR);
        platform::TAudioMixer mixer(nullptr);
        EXPECT_EQ(mixer.Destinations().Count(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, Limit);
        if (call == 0)
            threads = ProcessThreads().size();
        EXPECT_LE(ProcessThreads().size(), threads);
    }
    server.Continue();
    EXPECT_TRUE(testmedia::Eventually(
        [] {
            std::uint32_t volume = 0;
            return waveOutGetVolume(0, &volume) == MMSYSERR_NOERROR;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(SinkVolume(), std::make_pair(1000L, 2000L));
}

} // namespace
