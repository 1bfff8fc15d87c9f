// Capture from a real sound server through the ALSA driver and ALSA's "default" PCM: run under
// scripts/with-soundserver, which provides a private PulseAudio whose null sink's monitor is the
// default source. A tone played into the sink comes back in the returned buffers; killing the
// server hands the queued buffers back and stops the device without a crash or a hang.
#include "CaptureLoop.h"
#include "Pump.h"
#include "ScriptedWaveDriver.h"
#include "WaveInDriverInUse.h"
#include "platform/wavein/AlsaWaveIn.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);
// How long a test waits for the server's input (generous: a slow machine).
constexpr int kWaitMs = 20000;

bool Succeeds(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

class AlsaCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TONVALE_SOUND_SERVER"))
            GTEST_SKIP() << "needs a private sound server: run under scripts/with-soundserver";
        ASSERT_TRUE(fFiles.isValid());
    }

    QTemporaryDir fFiles;
    // Not the sound server's own driver, which the default would choose here.
    WaveInDriverInUse fAlsa{AlsaWaveInDriver()};
};

TEST_F(AlsaCaptureTest, AToneComesBackAtItsPeakInBuffersReturnedInQueueOrder) {
    const QString tone = fFiles.filePath("tone.wav");
    ASSERT_TRUE(Succeeds("sox", {"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth",
                                 "3", "sine", "1000", "vol", "0.5"}));
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    QProcess player;
    player.start("paplay", {tone});
    const bool heard = Pump(
        [&] { return capture.Returned.size() >= 20 && capture.Returned.back().PeakLeft > 0.4f; },
        kWaitMs);
    capture.Close();
    player.kill();
    player.waitForFinished();
    ASSERT_TRUE(heard) << capture.Returned.size() << " buffers came back";

    const auto loudest = std::ranges::max(capture.Returned, {}, &CaptureLoop::Buffer::PeakLeft);
    EXPECT_NEAR(loudest.PeakLeft, 0.5, 1e-3);
    EXPECT_NEAR(loudest.PeakRight, 0.5, 1e-3);
    EXPECT_EQ(capture.RefusedAdds, 0);
    for (std::size_t i = 0; i < capture.Returned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(capture.Returned[i].Slot, static_cast<int>(i % 2));
        EXPECT_EQ(capture.Returned[i].Flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
}

// Last in this program: it leaves no server behind.
TEST_F(AlsaCaptureTest, KillingTheServerReturnsTheQueuedBuffersAndStopsTheDevice) {
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 4; }, kWaitMs));
    ASSERT_TRUE(Succeeds("pulseaudio", {"-k"}));

    // Both buffers come back (filled or handed back), and queueing them again is refused.
    ASSERT_TRUE(Pump([&] { return capture.RefusedAdds == 2; }, kWaitMs));
    for (int slot : {0, 1})
        EXPECT_EQ(capture.Header(slot).dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_NE(waveInAddBuffer(capture.Device(), &capture.Header(0), kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_NE(waveInStart(capture.Device()), MMSYSERR_NOERROR);
    const std::size_t returned = capture.Returned.size();
    capture.Close();
    DeliverPosted();
    EXPECT_EQ(capture.Returned.size(), returned) << "nothing is posted after the loss";
}

} // namespace
