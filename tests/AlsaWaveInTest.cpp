// The ALSA driver without a sound server. ALSA's file plugin stands in for the capture device: it
// returns a raw file's frames as fast as they are read, so what lands in the buffers is known to
// the frame. Opening with no server reachable must fail at once. Each case points ALSA at its own
// configuration, which alsa-lib reloads when the configuration path changes.
#include "Pump.h"
#include "ScriptedWaveDriver.h"
#include "platform/widgets/WinControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);
// How long a test waits for the capture thread (generous: a slow machine).
constexpr int kWaitMs = 20000;
// Three of them hold more than the driver reads at once (its PCM buffer of 8192 frames), so the
// last one fills across two reads.
constexpr std::uint32_t kBufferFrames = 3000;
constexpr std::uint32_t kFileFrames = 48000 * 8;

class CaptureWindow : public TWinControl {
public:
    std::vector<std::intptr_t> Returned;

protected:
    void WndProc(TMessage& message) override { Returned.push_back(message.LParam); }
};

// How many of this process's file descriptors are open on that file.
int OpenCount(const QString& path) {
    const QDir descriptors("/proc/self/fd");
    return static_cast<int>(std::ranges::count_if(
        descriptors.entryList(QDir::Files | QDir::System),
        [&](const QString& fd) { return QFile::symLinkTarget(descriptors.filePath(fd)) == path; }));
}

// Frame n of the file: left n mod 32768, right its negative.
std::array<std::int16_t, 2> RampFrame(std::uint32_t n) {
    const auto left = static_cast<std::int16_t>(n % 32768);
    return {left, static_cast<std::int16_t>(-left)};
}

class AlsaWaveInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        // Never a server of the user's: the pulse plugin's hook must find none.
        qputenv("XDG_RUNTIME_DIR", fDir.path().toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + fDir.filePath("no-server")).toUtf8());
        WriteFile("client.conf", "autospawn = no\n");
        qputenv("PULSE_CLIENTCONFIG", fDir.filePath("client.conf").toUtf8());
        qunsetenv("DISPLAY");
    }
    void UseDefaultPcm(const QByteArray& definition) {
        WriteFile("asound.conf", "pcm.!default " + definition + "\n");
        qputenv("ALSA_CONFIG_PATH",
                "/usr/share/alsa/alsa.conf:" + fDir.filePath("asound.conf").toUtf8());
    }
    // A capture device that returns the frames read from `input`.
    void UseInputFile(const QString& input) {
        UseDefaultPcm(
            QStringLiteral(
                R"({ type file slave.pcm "null" infile "%1" file "/dev/null" format "raw" })")
                .arg(input)
                .toUtf8());
    }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(fDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    MMRESULT Open(HWAVEIN& device) {
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
        return waveInOpen(&device, WAVE_MAPPER, &format, fWindow.Handle(), 0, CALLBACK_WINDOW);
    }

    QTemporaryDir fDir;
    CaptureWindow fWindow;
};

TEST_F(AlsaWaveInTest, BuffersFillWithTheInputInQueueOrderAndInputWithNoBufferIsLost) {
    QByteArray ramp(kFileFrames * 4, '\0');
    for (std::uint32_t n = 0; n < kFileFrames; ++n)
        std::memcpy(ramp.data() + n * 4, RampFrame(n).data(), 4);
    WriteFile("ramp.raw", ramp);
    UseInputFile(fDir.filePath("ramp.raw"));
    HWAVEIN device = nullptr;
    ASSERT_EQ(Open(device), MMSYSERR_NOERROR);
    std::array<std::vector<std::int16_t>, 3> buffers;
    std::array<WAVEHDR, 3> headers{};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        buffers[i].resize(kBufferFrames * 2);
        headers[i] = WAVEHDR{
            reinterpret_cast<char*>(buffers[i].data()), kBufferFrames * 4, 0, 0, 0, 0, nullptr, 0};
        ASSERT_EQ(waveInPrepareHeader(device, &headers[i], kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(device, &headers[i], kHeaderSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return fWindow.Returned.size() == 3; }, kWaitMs));
    ASSERT_TRUE(Pump([&] { return waveInLostFrames(device) > 0; }, kWaitMs));

    for (std::size_t i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fWindow.Returned[i], reinterpret_cast<std::intptr_t>(&headers[i]));
        EXPECT_EQ(headers[i].dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(headers[i].dwBytesRecorded, kBufferFrames * 4);
        std::uint32_t wrongFrames = 0;
        for (std::uint32_t k = 0; k < kBufferFrames; ++k) {
            const auto expected = RampFrame(i * kBufferFrames + k);
            wrongFrames += buffers[i][2 * k] != expected[0] || buffers[i][2 * k + 1] != expected[1];
        }
        EXPECT_EQ(wrongFrames, 0u);
    }

    // A reset stops input; a restart fills buffers again.
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([&] { return fWindow.Returned.size() == 4; }, kWaitMs));
    EXPECT_EQ(headers[0].dwBytesRecorded, kBufferFrames * 4);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

// A capture thread can hang in the library (libpulse, when its server dies at a bad moment). Here
// it blocks reading an input pipe that nobody writes.
TEST_F(AlsaWaveInTest, ClosingLetsGoOfACaptureThreadStuckInTheLibrary) {
    const QString pipe = fDir.filePath("input");
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const int writer = ::open(pipe.toUtf8().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    UseInputFile(pipe);
    HWAVEIN device = nullptr;
    ASSERT_EQ(Open(device), MMSYSERR_NOERROR);
    // The plugin returns as many frames as it asked of its null input, whatever the pipe gave:
    // the first read fills the small buffer and part of the large one.
    std::vector<char> small(1024), large(1 << 20), input(1024);
    std::array<WAVEHDR, 2> headers{WAVEHDR{small.data(), 1024, 0, 0, 0, 0, nullptr, 0},
                                   WAVEHDR{large.data(), 1 << 20, 0, 0, 0, 0, nullptr, 0}};
    for (WAVEHDR& header : headers) {
        waveInPrepareHeader(device, &header, kHeaderSize);
        waveInAddBuffer(device, &header, kHeaderSize);
    }
    waveInStart(device);
    ASSERT_EQ(::write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ASSERT_TRUE(Pump([&] { return fWindow.Returned.size() == 1; }, kWaitMs));
    // Now the thread waits in the pipe for more.

    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[1].dwFlags, WHDR_PREPARED) << "let go, not returned";
    // Once the thread comes back it closes the PCM (and the pipe) and frees the device; nothing
    // reaches the window.
    ASSERT_EQ(::write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    EXPECT_TRUE(Pump([&] { return OpenCount(pipe) == 1; }, kWaitMs));
    ::close(writer);
    DeliverPosted();
    EXPECT_EQ(fWindow.Returned.size(), 1u);
}

// The count a measuring harness reads: only when asked for, one line when the device closes.
TEST_F(AlsaWaveInTest, ClosingReportsLostFramesOnlyWhenAskedTo) {
    WriteFile("silence.raw", QByteArray(kFileFrames * 4, '\0'));
    UseInputFile(fDir.filePath("silence.raw"));
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        if (asked)
            qputenv("TONVALE_CAPTURE_STATS", "1");
        else
            qunsetenv("TONVALE_CAPTURE_STATS");
        HWAVEIN device = nullptr;
        ASSERT_EQ(Open(device), MMSYSERR_NOERROR);
        std::vector<char> buffer(kBufferFrames * 4);
        WAVEHDR header{buffer.data(), kBufferFrames * 4, 0, 0, 0, 0, nullptr, 0};
        ASSERT_EQ(waveInPrepareHeader(device, &header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(device, &header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
        ASSERT_TRUE(Pump([&] { return waveInLostFrames(device) > 0; }, kWaitMs));
        ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR); // no more input, so the count stays
        const std::uint64_t lost = waveInLostFrames(device);

        ::testing::internal::CaptureStderr();
        EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, asked ? "lost frames: " + std::to_string(lost) + "\n" : "");
        DeliverPosted();
    }
    qunsetenv("TONVALE_CAPTURE_STATS");
}

TEST_F(AlsaWaveInTest, OpeningWithNoServerFailsCleanly) {
    UseDefaultPcm("{ type pulse }");
    HWAVEIN device = reinterpret_cast<HWAVEIN>(this);
    EXPECT_NE(Open(device), MMSYSERR_NOERROR);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(waveInStart(device), MMSYSERR_INVALHANDLE);
}

} // namespace
