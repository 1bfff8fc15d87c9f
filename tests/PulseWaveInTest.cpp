// The sound server's driver on a real server (scripts/with-soundserver, or any wrapper that offers
// TONVALE_SOUND_SERVER_CTL): frames of a pipe source, named or the default source, land in the
// buffers exactly and in queue order; every capture source delivers; each of the program's threads
// wakes about once per buffer; the server sees the stream as Tonvale's; reset and close keep the
// waveIn* contract; a killed server leaves the device quiet and idle until it is back; a server
// stopped at the open is waited for like a lost one.
#include "platform/wavein/PulseWaveIn.h"
#include "CaptureLoop.h"
#include "Pump.h"
#include "ScriptedWaveDriver.h"
#include "WaveInDriverInUse.h"
#include "media/SoundServer.h"
#include "platform/wavein/CaptureSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace platform;
using testmedia::ControlSoundServer;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);
// How long a test waits for the server's input (generous: a slow machine).
constexpr int kWaitMs = 20000;

// CPU seconds this process has used, all threads.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches so far of each of this process's threads, by name and thread id: how
// often each slept and woke.
std::map<std::string, long> WakeUps() {
    std::map<std::string, long> wakeUps;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string name;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:"))
                name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("voluntary_ctxt_switches:"))
                wakeUps[name + " (" + task.path().filename().string() + ")"] =
                    std::stol(line.substr(line.find(':') + 1));
        }
    }
    return wakeUps;
}

// Like Pump, but sleeping in the event loop between looks (five a second) rather than spinning.
bool WaitInEventLoop(const std::function<bool()>& condition, int limitMs) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (condition())
            loop.quit();
    });
    look.start(200);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

// Brings the server back however a test ends: continued, and started if it is gone.
struct ServerBack {
    ~ServerBack() {
        ControlSoundServer("cont");
        if (QProcess::execute("pactl", {"info"}) != 0)
            ControlSoundServer("start");
    }
};

// The ramp's frames (never 0) among the captured samples, silence left out: the pipe source plays
// silence before the writer starts and wherever the pipe runs dry (PipeWire, when the writer is
// held up), which carries on the ramp where it stopped.
std::size_t RampFrames(const std::vector<std::int16_t>& samples) {
    return static_cast<std::size_t>(std::ranges::count_if(samples, [](auto s) { return s > 0; }));
}

// The ramp's frames from the first on, each following the one before it with silence between them
// or not. Input that comes
// while no buffer is queued is lost (on a busy machine the test's own thread can be held up past
// both buffers): then the ramp may skip ahead from one buffer to the next, never inside one.
void ExpectRampInQueueOrder(const std::vector<std::int16_t>& samples, bool lostBetweenBuffers) {
    constexpr std::size_t kBufferSamples = CaptureLoop::kBufferBytes / sizeof(std::int16_t);
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        SCOPED_TRACE(i);
        if (samples[i] == 0 && samples[i + 1] == 0)
            continue;
        ASSERT_EQ(samples[i + 1], -samples[i]);
        const bool sameBuffer = previous && *previous / kBufferSamples == i / kBufferSamples;
        if (sameBuffer || !lostBetweenBuffers) {
            ASSERT_EQ(samples[i], previous ? samples[*previous] % 30000 + 1 : 1);
        }
        previous = i;
    }
}

class PulseWaveInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
        ASSERT_TRUE(fFiles.isValid());
    }
    void TearDown() override { SetCaptureSource({}); }

    // Plays a stereo sine of peak 0.5 into the default sink until the player is killed.
    void PlayTone(QProcess& player) {
        const QString tone = fFiles.filePath("tone.wav");
        ASSERT_EQ(QProcess::execute("sox", {"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", tone,
                                            "synth", "5", "sine", "1000", "vol", "0.5"}),
                  0);
        player.start("paplay", {tone});
        ASSERT_TRUE(player.waitForStarted());
    }

    QTemporaryDir fFiles;
    WaveInDriverInUse fPulse{PulseWaveInDriver()};
};

// A pipe source for the test's frames, loaded while it lives; as the default source if asked,
// and the null sink's monitor the default source again after.
class PipeSource {
public:
    PipeSource(const QString& fifo, bool asDefault) : fAsDefault(asDefault) {
        QProcess load;
        load.start("pactl", {"load-module", "module-pipe-source", "source_name=pipesrc",
                             "file=" + fifo, "format=s16le", "rate=48000", "channels=2"});
        if (load.waitForFinished() && load.exitCode() == 0)
            fModule = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
        else
            fError = load.readAllStandardError().toStdString();
        if (Loaded() && fAsDefault && QProcess::execute("pactl", {"set-default-source", "pipesrc"}))
            fError = "pipesrc could not be made the default source";
    }
    ~PipeSource() {
        if (Loaded())
            QProcess::execute("pactl", {"unload-module", fModule});
        if (fAsDefault)
            QProcess::execute("pactl", {"set-default-source", "nullsink.monitor"});
    }
    bool Loaded() const { return !fModule.isEmpty(); }
    const std::string& Error() const { return fError; }

private:
    const bool fAsDefault;
    QString fModule;
    std::string fError;
};

// Named, and as the default source: an ordinary source, which the default input records without
// naming it (the environment's default source, a monitor, is named).
TEST_F(PulseWaveInTest, FramesOfAPipeSourceFillTheBuffersExactlyInQueueOrder) {
    for (const bool asDefault : {false, true}) {
        SCOPED_TRACE(asDefault ? "the default source" : "named");
        const QString fifo = fFiles.filePath(asDefault ? "default-frames" : "frames");
        std::optional<PipeSource> source(std::in_place, fifo, asDefault); // the source makes fifo
        ASSERT_TRUE(source->Error().empty()) << source->Error();
        SetCaptureSource(asDefault ? CaptureSource{}
                                   : CaptureSource{CaptureSource::Kind::Named, "pipesrc"});
        CaptureLoop capture;
        ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);

        // A second of frames n = 1, 2, ...: left n mod 30000 + 1, right its negative; never 0.
        std::vector<std::int16_t> ramp;
        for (int n = 0; n < 48000; ++n)
            ramp.insert(ramp.end(), {static_cast<std::int16_t>(n % 30000 + 1),
                                     static_cast<std::int16_t>(-(n % 30000 + 1))});
        std::signal(SIGPIPE, SIG_IGN);
        // The pipe source passes on what it reads at once (PulseAudio) or plays silence where the
        // pipe runs dry (PipeWire): the writer keeps to real time on a fixed schedule, 40 ms ahead
        // (less than the two buffers hold), so that it neither drifts nor, unless held up on a busy
        // machine, leaves a gap.
        std::thread writer([&] {
            const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
            constexpr std::size_t kChunk = 2 * 960; // 20 ms
            constexpr std::size_t kAhead = 2;
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t chunk = 0; chunk * kChunk < ramp.size(); ++chunk) {
                if (chunk >= kAhead)
                    std::this_thread::sleep_until(start +
                                                  (chunk - kAhead) * std::chrono::milliseconds(20));
                if (::write(fd, ramp.data() + chunk * kChunk, kChunk * 2) < 0)
                    break;
            }
            ::close(fd);
        });
        // Ten buffers' worth of the ramp: less than the second it lasts, even with some lost.
        const bool captured =
            Pump([&] { return RampFrames(capture.Samples) >= 2048u * 10; }, kWaitMs);
        const std::uint64_t lost = waveInLostFrames(capture.Device());
        capture.Close();
        source.reset(); // which ends the writer's pipe
        writer.join();
        ASSERT_TRUE(captured) << RampFrames(capture.Samples) << " ramp frames in "
                              << capture.Returned.size() << " buffers";

        ExpectRampInQueueOrder(capture.Samples, lost > 0);
        for (std::size_t i = 0; i < capture.Returned.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(capture.Returned[i].Slot, static_cast<int>(i % 2));
            EXPECT_EQ(capture.Returned[i].Flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        }
    }
}

TEST_F(PulseWaveInTest, EverySourceKindCarriesWhatThePlayerPlays) {
    const struct {
        CaptureSource::Kind kind;
        const char* name;
    } sources[] = {
        {CaptureSource::Kind::DefaultInput, ""}, // the null sink's monitor is the default source
        {CaptureSource::Kind::DefaultOutput, ""},
        {CaptureSource::Kind::Named, "nullsink.monitor"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(static_cast<int>(source.kind));
        SetCaptureSource({source.kind, source.name});
        CaptureLoop capture;
        ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
        QProcess player;
        PlayTone(player);
        const bool heard = Pump(
            [&] { return !capture.Returned.empty() && capture.Returned.back().PeakLeft > 0.4f; },
            kWaitMs);
        player.kill();
        player.waitForFinished();
        ASSERT_TRUE(heard);
        EXPECT_NEAR(capture.Returned.back().PeakLeft, 0.5, 1e-3);
        EXPECT_NEAR(capture.Returned.back().PeakRight, 0.5, 1e-3);
    }
}

// The server sends a piece every 10 ms (PulseAudio, busy source) or 21 ms (PipeWire). Counted, not
// timed: the UI thread wakes about once per buffer it is handed, and so does every other thread,
// the one libpulse's loop runs on too.
TEST_F(PulseWaveInTest, CaptureWakesEachThreadAboutOncePerBuffer) {
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 4; }, kWaitMs));
    const std::map<std::string, long> before = WakeUps();
    const std::size_t returnedBefore = capture.Returned.size();
    ASSERT_TRUE(
        WaitInEventLoop([&] { return capture.Returned.size() >= returnedBefore + 48; }, kWaitMs));
    const std::map<std::string, long> after = WakeUps();
    const auto buffers = static_cast<long>(capture.Returned.size() - returnedBefore);
    for (const auto& [thread, wakeUps] : after) {
        const auto earlier = before.find(thread);
        const long woke = wakeUps - (earlier == before.end() ? 0 : earlier->second);
        EXPECT_LE(woke, buffers * 3 / 2)
            << thread << ": " << woke << " wake-ups for " << buffers << " buffers";
    }
}

// Desktop mixers list the stream by its application's name and icon.
TEST_F(PulseWaveInTest, TheServerSeesTheStreamAsTonvales) {
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    QProcess pactl;
    pactl.start("pactl", {"--format=json", "list", "source-outputs"});
    ASSERT_TRUE(pactl.waitForFinished() && pactl.exitCode() == 0)
        << pactl.readAllStandardError().toStdString();
    const QJsonArray streams = QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const auto propertiesOf = [](const QJsonValue& stream) {
        return stream.toObject()["properties"].toObject();
    };
    const auto ours = std::ranges::find_if(streams, [&](const QJsonValue& stream) {
        return propertiesOf(stream)["application.process.id"].toString() == pid;
    });
    ASSERT_NE(ours, streams.end()) << "no record stream of this process among " << streams.size();
    const QJsonObject properties = propertiesOf(*ours);
    EXPECT_EQ(properties["application.name"].toString(), "Tonvale");
    EXPECT_EQ(properties["application.id"].toString(), TONVALE_APP_ID);
    EXPECT_EQ(properties["application.icon_name"].toString(), TONVALE_APP_ID);
    EXPECT_EQ(properties["media.name"].toString(), "Level meter");
}

TEST_F(PulseWaveInTest, ANamedSourceTheServerLacksFailsTheOpen) {
    SetCaptureSource({CaptureSource::Kind::Named, "no-such-source"});
    CaptureLoop capture;
    EXPECT_NE(capture.Open(), MMSYSERR_NOERROR);
    EXPECT_EQ(capture.Device(), nullptr);
}

TEST_F(PulseWaveInTest, ResetReturnsBothBuffersInOrderAndNothingComesAfterClose) {
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 3; }, kWaitMs));
    capture.Requeue = false;
    EXPECT_EQ(waveInReset(capture.Device()), MMSYSERR_NOERROR);
    DeliverPosted();
    for (int slot : {0, 1})
        EXPECT_EQ(capture.Header(slot).dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    for (std::size_t i = 0; i < capture.Returned.size(); ++i)
        EXPECT_EQ(capture.Returned[i].Slot, static_cast<int>(i % 2)) << i;
    const std::size_t returned = capture.Returned.size();
    EXPECT_EQ(waveInClose(capture.Device()), MMSYSERR_NOERROR);
    EXPECT_FALSE(Pump([&] { return capture.Returned.size() > returned; }, 300));
}

TEST_F(PulseWaveInTest, ClosingReportsLostFramesAndTheBufferSpacingWhenAskedTo) {
    qputenv("TONVALE_CAPTURE_STATS", "1");
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    qunsetenv("TONVALE_CAPTURE_STATS");
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 4; }, kWaitMs));
    ::testing::internal::CaptureStderr();
    capture.Close();
    const QString said = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(QRegularExpression(R"(^lost frames: \d+\nbuffer spacing: median \d+\.\d\d ms, )"
                                   R"(p95 \d+\.\d\d ms, max \d+\.\d\d ms\n$)")
                    .match(said)
                    .hasMatch())
        << said.toStdString();
}

// The device keeps its buffers and sleeps while the server is gone, and fills the same buffers
// again, in queue order, once a server is back. Input the server sent before it died may still be
// on its way and complete a buffer after the kill; once that is in, nothing more comes.
TEST_F(PulseWaveInTest, AKilledServerLeavesTheDeviceQuietUntilItIsBack) {
    ServerBack back;
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return capture.Returned.size() >= 3; }, kWaitMs));
    ASSERT_TRUE(ControlSoundServer("kill"));
    // The driver's thread tries to connect again meanwhile.
    const double cpuBefore = CpuSeconds();
    WaitInEventLoop([] { return false; }, 2000);
    EXPECT_LT(CpuSeconds() - cpuBefore, 0.5) << "the loop spins while the server is gone";
    const std::size_t returned = capture.Returned.size();
    EXPECT_FALSE(WaitInEventLoop([&] { return capture.Returned.size() > returned; }, 1000))
        << "a buffer came back while the server was gone";
    // Asked of the device, under its lock: a queued header is the capture thread's.
    EXPECT_EQ(capture.Device()->QueuedCount(), 2);

    ASSERT_TRUE(ControlSoundServer("start"));
    EXPECT_TRUE(Pump([&] { return capture.Returned.size() >= returned + 3; }, kWaitMs));
    for (std::size_t i = 0; i < capture.Returned.size(); ++i)
        EXPECT_EQ(capture.Returned[i].Slot, static_cast<int>(i % 2)) << i;
    for (std::size_t i = returned; i < capture.Returned.size(); ++i)
        EXPECT_EQ(capture.Returned[i].BytesRecorded, CaptureLoop::kBufferBytes) << i;
    EXPECT_EQ(capture.RefusedAdds, 0);
}

// Killed, or stopped (hung): closing does not wait for the server.
TEST_F(PulseWaveInTest, ClosingWhileTheServerIsGoneOrHungIsPromptAndQuiet) {
    for (const char* fault : {"kill", "stop"}) {
        SCOPED_TRACE(fault);
        ServerBack back;
        CaptureLoop capture;
        ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
        ASSERT_TRUE(Pump([&] { return !capture.Returned.empty(); }, kWaitMs));
        ASSERT_TRUE(ControlSoundServer(fault));
        capture.Requeue = false;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(waveInClose(capture.Device()), MMSYSERR_NOERROR);
        EXPECT_LT(clock.elapsed(), 2000);
        DeliverPosted(); // input that was on its way before the close
        const std::size_t returned = capture.Returned.size();
        EXPECT_FALSE(Pump([&] { return capture.Returned.size() > returned; }, 300));
    }
}

// A stopped (hung) server at the open: the default driver takes it for a lost server rather than
// falling back to ALSA, whose pulse plugin would wait for it half a minute. The open succeeds, the
// device is quiet while the server is stopped (past its retries), and capture starts once it
// answers.
TEST(PulseWaveInStalledServerTest, AServerStoppedAtTheOpenIsUsedOnceItAnswers) {
    if (!testmedia::HasSoundServer())
        GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
    ServerBack back;
    ASSERT_TRUE(ControlSoundServer("stop"));
    CaptureLoop capture;
    ASSERT_EQ(capture.Open(), MMSYSERR_NOERROR);
    EXPECT_FALSE(Pump([&] { return !capture.Returned.empty(); }, 2500));
    EXPECT_EQ(capture.Device()->QueuedCount(), 2);
    ASSERT_TRUE(ControlSoundServer("cont"));
    EXPECT_TRUE(Pump([&] { return capture.Returned.size() >= 3; }, kWaitMs));
}

} // namespace
