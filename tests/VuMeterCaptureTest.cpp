// The meter on real capture: a private sound server's null sink, whose monitor is the default
// input, carries what is played into it back to the meter.
#include "Pump.h"
#include "VuMeter.h"
#include "VuMeterInspector.h"
#include "WaveInDriverInUse.h"
#include "media/SoundServer.h"
#include "platform/wavein/AlsaWaveIn.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class VuMeterCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
        MakeMeter();
    }
    void MakeMeter() {
        delete meter;
        meter = new TVuMeter(&host);
        meter->OnVuInput = [this](double left, double right, QObject*) {
            ++buffers;
            peakLeft = std::max(peakLeft, left);
            peakRight = std::max(peakRight, right);
        };
    }

    // A stereo sine of peak 0.5 on the left and 0.25 on the right.
    void PlayTone(double seconds) {
        const QString path = dir.filePath("tone.wav");
        ASSERT_EQ(QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", path,
                                            "synth", QString::number(seconds), "sine", "440",
                                            "remix", "1v0.5", "1v0.25"}),
                  0);
        player.start("paplay", {path});
        ASSERT_TRUE(player.waitForStarted());
    }

    QTemporaryDir dir;
    QWidget host;
    TVuMeter* meter = nullptr;
    QProcess player;
    int buffers = 0;
    double peakLeft = 0, peakRight = 0;
};

TEST_F(VuMeterCaptureTest, AToneReachesTheMeterAtItsLevelAndBuffersKeepComing) {
    ASSERT_TRUE(VuMeterInspector{*meter}.DeviceOpen());
    PlayTone(3);
    EXPECT_TRUE(Pump([&] { return peakLeft > 0.4; }));
    EXPECT_TRUE(Pump([&] { return buffers >= 40; }));
    EXPECT_NEAR(peakLeft, 0.5, 1e-3);
    EXPECT_NEAR(peakRight, 0.25, 1e-3);
    player.waitForFinished();
}

// Through the server's own driver the meter sees only a gap: no event while the server is gone,
// capture open all along, and buffers again once it is back.
TEST_F(VuMeterCaptureTest, AServerKilledAndStartedAgainLeavesOnlyAGap) {
    ASSERT_TRUE(Pump([&] { return buffers >= 3; }));
    ASSERT_TRUE(testmedia::ControlSoundServer("kill"));
    // Input the server sent before it died may still complete a buffer; give it time to come in.
    Pump([] { return false; }, 2000);
    const int seen = buffers;
    EXPECT_FALSE(Pump([&] { return buffers > seen; }, 1500));
    EXPECT_TRUE(VuMeterInspector{*meter}.DeviceOpen());
    ASSERT_TRUE(testmedia::ControlSoundServer("start"));
    EXPECT_TRUE(Pump([&] { return buffers >= seen + 3; }));
    EXPECT_TRUE(VuMeterInspector{*meter}.Active());
}

// Through ALSA's pulse plugin the device is lost with the server: capture stops for good.
TEST_F(VuMeterCaptureTest, LosingTheSoundServerStopsCaptureQuietly) {
    const WaveInDriverInUse alsa(platform::AlsaWaveInDriver());
    MakeMeter();
    ASSERT_TRUE(Pump([&] { return buffers >= 3; }));
    ASSERT_TRUE(testmedia::KillSoundServer());
    EXPECT_TRUE(Pump([&] { return !VuMeterInspector{*meter}.DeviceOpen(); }));
    const int seen = buffers;
    EXPECT_FALSE(Pump([&] { return buffers > seen; }, 300));
    meter->SetBackGRoundColor(platform::clWhite); // still takes properties
}

} // namespace
