// Capture from a real sound server through the ALSA driver and ALSA's "default" PCM: run under
// scripts/with-soundserver (a private PulseAudio, reached through ALSA's pulse plugin) or
// scripts/with-pipewire (a private PipeWire session, reached through PipeWire's own ALSA plugin),
// whose null sink's monitor is the default source. A tone played into the sink comes back in the
// returned buffers; capture costs next to nothing even where the plugin's descriptors stay ready;
// killing the server hands the queued buffers back and stops the device without a crash or a hang.
#include "CaptureLoop.h"
#include "Pump.h"
#include "ScriptedWaveDriver.h"
#include "WaveInDriverInUse.h"
#include "media/SoundServer.h"
#include "platform/wavein/AlsaWaveIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace platform;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);
// How long a test waits for the server's input (generous: a slow machine).
constexpr int kWaitMs = 20000;

bool Succeeds(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// CPU seconds spent so far by this process's threads other than the calling (UI) one: the capture
// thread and any the ALSA plugin runs.
double OtherThreadsCpuSeconds() {
    const QString self = QString::number(::gettid());
    double ticks = 0;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has just ended
        // The fields after the command name, from the state on: utime and stime are the 12th and
        // 13th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class AlsaCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TONVALE_SOUND_SERVER"))
            GTEST_SKIP() << "needs a private sound server: run under scripts/with-soundserver "
                            "or scripts/with-pipewire";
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

// PipeWire's ALSA plugin keeps its descriptor ready while there is nothing to read; the pulse
// plugin does so after a start until the first period comes. A capture thread that polled such a
// plugin again at once would take a whole core (a third of one on a machine loaded five times
// over); capture, buffers coming, costs under half a percent.
TEST_F(AlsaCaptureTest, CaptureKeepsItsThreadsMostlyAsleep) {
    CaptureLoop capture;
    const double cpuBefore = OtherThreadsCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 70; }, kWaitMs));
    const double share = (OtherThreadsCpuSeconds() - cpuBefore) / (clock.elapsed() / 1000.0);
    capture.Close();
    EXPECT_LT(share, 0.05) << "of a core, over " << clock.elapsed() << " ms";
}

// Last in this program: it leaves no server behind.
TEST_F(AlsaCaptureTest, KillingTheServerReturnsTheQueuedBuffersAndStopsTheDevice) {
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 4; }, kWaitMs));
    ASSERT_TRUE(testmedia::KillSoundServer());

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
