// The waveIn* contract as every driver keeps it, driven through the scripted driver: header
// bookkeeping, queue order, reset, refusals, device loss and calls on handles that are not open.
#include "ScriptedWaveDriver.h"
#include "platform/widgets/WinControl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace platform;
using Call = ScriptedWaveDriver::Call;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);
// Sixteen frames of the stereo format, at 4 bytes each.
constexpr std::uint32_t kBufferBytes = 64;

// A received message reduced to comparable values, so that a test can check a whole sequence, its
// order and its length with one comparison.
struct Posted {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    bool operator==(const Posted&) const = default;
};

class CaptureWindow : public TWinControl {
public:
    std::vector<Posted> Received;

protected:
    // Records each message and passes none on to the base class. A message the test does not
    // expect therefore lengthens the list and fails the comparison.
    void WndProc(TMessage& message) override {
        Received.push_back({message.Msg, message.WParam, message.LParam});
    }
};

WAVEFORMATEX StereoFormat() {
    // The derived fields must agree with the others: 2 channels of 16 bits make a block of 4
    // bytes, and 48000 blocks a second make 192000 bytes.
    return {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
}

class WaveInTest : public ::testing::Test {
protected:
    WaveInTest() {
        window.Handle();
        // Each header points into its own buffer in the fixture and starts with no flags and no
        // recorded bytes.
        for (std::size_t i = 0; i < headers.size(); ++i)
            headers[i] = WAVEHDR{buffers[i].data(), kBufferBytes, 0, 0, 0, 0, nullptr, 0};
    }
    ~WaveInTest() override {
        // Runs before the members are destroyed, so the device lets go of the headers while they
        // and the driver still exist. Tests that closed the device themselves, or never opened it,
        // skip the call.
        if (driver.IsOpen())
            waveInClose(device);
    }

    void Open() {
        const WAVEFORMATEX format = StereoFormat();
        ASSERT_EQ(
            waveInOpen(&device, WAVE_MAPPER, &format, &window, 0, CALLBACK_WINDOW | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
    }
    // Opens, prepares the first `count` headers, queues them and starts.
    void Run(std::size_t count) {
        Open();
        // A header must be prepared before it can be queued, and the buffers are queued before the
        // start so that the first sound has somewhere to go. A count of 0 starts the device with
        // an empty queue.
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(waveInPrepareHeader(device, &headers[i], kHeaderSize), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(device, &headers[i], kHeaderSize), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    }
    Posted DataFor(const WAVEHDR& header) const {
        // A data message carries the device handle in its first parameter and the address of the
        // returned header in the second.
        return {MM_WIM_DATA, reinterpret_cast<std::uintptr_t>(device),
                reinterpret_cast<std::intptr_t>(&header)};
    }
    // Takes header slots in the expected order of return, not a count; a slot may occur twice when
    // its buffer was queued again.
    std::vector<Posted> DataFor(std::initializer_list<int> order) const {
        std::vector<Posted> expected;
        for (int slot : order)
            expected.push_back(DataFor(headers[slot]));
        return expected;
    }

    ScriptedWaveDriver driver;
    CaptureWindow window;
    std::array<std::array<char, kBufferBytes>, 3> buffers{};
    std::array<WAVEHDR, 3> headers{};
    HWAVEIN device = nullptr;
};

TEST_F(WaveInTest, BuffersComeBackInQueueOrderFilledAndFlaggedDone) {
    Run(3);
    EXPECT_TRUE(driver.IsStarted());
    EXPECT_EQ(driver.QueuedCount(), 3);
    // Each call fills one buffer, so the three levels land in headers 0, 1 and 2. The right
    // channel gets the negated level, which tells it apart from the left.
    for (std::int16_t level : {100, 200, 300})
        ASSERT_TRUE(driver.DeliverConstant(level, static_cast<std::int16_t>(-level)));
    EXPECT_FALSE(driver.DeliverConstant(1, 1)) << "nothing is queued any more";
    DeliverPosted();

    EXPECT_EQ(window.Received, DataFor({0, 1, 2}));
    for (std::size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(headers[i].dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(headers[i].dwBytesRecorded, kBufferBytes);
        std::int16_t right = 0;
        // The last two bytes, at offset 62, are the right sample of the sixteenth frame, so this
        // also shows that the buffer was filled to its end. Copying avoids reading a 16-bit value
        // through a char pointer.
        std::memcpy(&right, headers[i].lpData + kBufferBytes - 2, sizeof right);
        EXPECT_EQ(right, -100 * static_cast<int>(i + 1));
    }
}

TEST_F(WaveInTest, AReturnedBufferCanBeQueuedAgainBehindTheOthers) {
    Run(2);
    // One stereo frame, just 4 of the 64 bytes, is enough for the driver to hand buffer 0 back.
    const std::int16_t frames[] = {7, -7};
    driver.DeliverFrames(frames);
    DeliverPosted();
    ASSERT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    // Queuing again swaps the done flag for the queued one and clears the old byte count.
    EXPECT_EQ(headers[0].dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(headers[0].dwBytesRecorded, 0u);
    // This goes to header 1, which was already waiting; header 0 gets the next one.
    driver.DeliverConstant(1, 1);
    driver.DeliverConstant(2, 2);
    DeliverPosted();
    EXPECT_EQ(window.Received, DataFor({0, 1, 0}));
}

TEST_F(WaveInTest, ResetReturnsEveryQueuedBufferWithItsMessageInOrder) {
    Run(3);
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(driver.IsStarted());
    EXPECT_EQ(driver.QueuedCount(), 0);
    // Checked before the messages are dispatched: the flags change during the reset itself, not
    // when the window hears of it.
    for (const WAVEHDR& header : headers)
        EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    DeliverPosted();
    EXPECT_EQ(window.Received, DataFor({0, 1, 2}));
}

TEST_F(WaveInTest, HeaderBookkeepingRefusesWhatWouldBreakTheQueue) {
    Open();
    // Each of these two headers is wrong in a single field, so each refusal has one possible
    // cause.
    WAVEHDR noData{nullptr, kBufferBytes, 0, 0, 0, 0, nullptr, 0};
    WAVEHDR noLength{buffers[0].data(), 0, 0, 0, 0, 0, nullptr, 0};
    EXPECT_NE(waveInPrepareHeader(device, &noData, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_NE(waveInPrepareHeader(device, &noLength, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(noData.dwFlags | noLength.dwFlags, 0u);
    EXPECT_NE(waveInPrepareHeader(device, nullptr, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_NE(waveInPrepareHeader(device, &headers[0], kHeaderSize - 1), MMSYSERR_NOERROR);

    EXPECT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), WAVERR_UNPREPARED);
    ASSERT_EQ(waveInPrepareHeader(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[0].dwFlags, WHDR_PREPARED);
    ASSERT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    // The header is already linked into the queue, and adding it twice would corrupt the chain.
    // The flags and the count of 1 below show that the refusal changed nothing.
    EXPECT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInUnprepareHeader(device, &headers[0], kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(headers[0].dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(driver.QueuedCount(), 1);

    // The reset takes the header out of the queue, which is what lets the unprepare succeed where
    // it was refused above.
    waveInReset(device);
    EXPECT_EQ(waveInUnprepareHeader(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    // Unpreparing clears the prepared flag alone; the done flag from the reset stays.
    EXPECT_EQ(headers[0].dwFlags, WHDR_DONE);
    DeliverPosted();
}

TEST_F(WaveInTest, OpenChecksItsArguments) {
    WAVEFORMATEX eightBit = StereoFormat();
    // One byte per sample makes a block of 2 bytes for two channels. The byte rate is left at
    // 192000, where 96000 would match, and the open still succeeds, so that field is not checked.
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 2;
    WAVEFORMATEX notPcm = StereoFormat();
    notPcm.wFormatTag = 3;
    WAVEFORMATEX wrongBlock = StereoFormat();
    wrongBlock.nBlockAlign = 2;
    WAVEFORMATEX noChannels = StereoFormat();
    noChannels.nChannels = 0;
    const WAVEFORMATEX stereo = StereoFormat();
    struct Case {
        const char* name;
        unsigned deviceId;
        const WAVEFORMATEX* format;
        MMRESULT expected;
    };
    const Case cases[] = {
        {"8-bit PCM", WAVE_MAPPER, &eightBit, MMSYSERR_NOERROR},
        {"device 0", 0, &stereo, MMSYSERR_NOERROR},
        {"not PCM", WAVE_MAPPER, &notPcm, WAVERR_BADFORMAT},
        {"block size not matching", WAVE_MAPPER, &wrongBlock, WAVERR_BADFORMAT},
        {"no channels", WAVE_MAPPER, &noChannels, WAVERR_BADFORMAT},
        {"no such device", 5, &stereo, MMSYSERR_BADDEVICEID},
        {"no format", WAVE_MAPPER, nullptr, MMSYSERR_INVALPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start value, so that the check below shows a failed open writing null into
        // the handle and not merely leaving it alone.
        HWAVEIN handle = reinterpret_cast<HWAVEIN>(&window);
        EXPECT_EQ(waveInOpen(&handle, c.deviceId, c.format, &window, 0, CALLBACK_WINDOW),
                  c.expected);
        EXPECT_EQ(handle != nullptr, c.expected == MMSYSERR_NOERROR);
        // Leaves no device open for the next case. After a refused open the handle is null and the
        // result is of no interest.
        waveInClose(handle);
    }
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &stereo, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_INVALPARAM);
}

TEST_F(WaveInTest, ARefusedCallFailsOnlyTheNthTimeAndIsCounted) {
    struct Case {
        Call call;
        MMRESULT (*invoke)(HWAVEIN, WAVEHDR*);
    };
    const Case cases[] = {
        {Call::Prepare,
         [](HWAVEIN device, WAVEHDR* header) {
             return waveInPrepareHeader(device, header, kHeaderSize);
         }},
        {Call::Unprepare,
         [](HWAVEIN device, WAVEHDR* header) {
             return waveInUnprepareHeader(device, header, kHeaderSize);
         }},
        {Call::Start, [](HWAVEIN device, WAVEHDR*) { return waveInStart(device); }},
        {Call::Reset, [](HWAVEIN device, WAVEHDR*) { return waveInReset(device); }},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        // Counting starts here: the first call from now on passes, the second is refused and the
        // third passes again.
        driver.Refuse(c.call, 2);
        const int before = driver.Calls(c.call);
        EXPECT_EQ(c.invoke(device, &headers[0]), MMSYSERR_NOERROR);
        EXPECT_EQ(c.invoke(device, &headers[0]), MMSYSERR_ERROR);
        // Prepare and unprepare run three times on the same header, so this also shows that
        // preparing a prepared header, or unpreparing one that is not, counts as success.
        EXPECT_EQ(c.invoke(device, &headers[0]), MMSYSERR_NOERROR);
        EXPECT_EQ(driver.Calls(c.call), before + 3);
    }
}

TEST_F(WaveInTest, RefusedAddLeavesTheHeaderOutOfTheQueue) {
    Run(0);
    waveInPrepareHeader(device, &headers[0], kHeaderSize);
    driver.Refuse(Call::AddBuffer);
    EXPECT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_ERROR);
    EXPECT_EQ(driver.QueuedCount(), 0);
    // The header stays prepared and not queued, so it could be added again without further steps.
    EXPECT_EQ(headers[0].dwFlags, WHDR_PREPARED);
}

TEST_F(WaveInTest, RefusedOpenAndCloseLeaveTheDeviceAsItWas) {
    driver.Refuse(Call::Open);
    HWAVEIN handle = nullptr;
    const WAVEFORMATEX format = StereoFormat();
    EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(driver.IsOpen());

    // The refusal was used up by the open above, so this one goes through.
    Open();
    driver.Refuse(Call::Close);
    EXPECT_EQ(waveInClose(device), MMSYSERR_ERROR);
    EXPECT_TRUE(driver.IsOpen());
    // Starting the device proves that the handle still works after the failed close. The fixture's
    // destructor then closes it.
    EXPECT_EQ(waveInStart(device), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, MessagesPostedBeforeCloseArriveAndNothingComesAfter) {
    Run(2);
    // Posts the messages for both buffers, and the close that follows must not withdraw them.
    waveInReset(device);
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(driver.IsOpen());
    DeliverPosted();
    EXPECT_EQ(window.Received, DataFor({0, 1}));

    // The variable still holds the old handle value, which the calls must recognise as closed.
    EXPECT_EQ(waveInStart(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(device, &headers[2], kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInUnprepareHeader(device, &headers[0], kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(device), MMSYSERR_INVALHANDLE);
    // This call returns a number of frames and has no error code, so a closed handle reads as 0.
    EXPECT_EQ(waveInLostFrames(device), 0u);
    EXPECT_FALSE(driver.DeliverConstant(1, 1));
}

TEST_F(WaveInTest, CloseWithBuffersQueuedLetsThemGoWithoutMessages) {
    Run(2);
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    DeliverPosted();
    EXPECT_TRUE(window.Received.empty());
    // The queued flag is gone, but the done flag is not set, because the buffer was dropped and
    // not returned.
    EXPECT_EQ(headers[0].dwFlags, WHDR_PREPARED);
    EXPECT_EQ(headers[0].lpNext, nullptr);
}

TEST_F(WaveInTest, ALostDeviceReturnsItsBuffersAndRefusesNewOnes) {
    Run(2);
    ASSERT_TRUE(driver.LoseDevice());
    EXPECT_FALSE(driver.IsStarted());
    DeliverPosted();
    EXPECT_EQ(window.Received, DataFor({0, 1}));
    // Header 0 is prepared and out of the queue, so the lost device is the one reason left to
    // refuse it. Reset and close still succeed, which lets a caller clean up as usual.
    EXPECT_NE(waveInAddBuffer(device, &headers[0], kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_NE(waveInStart(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

TEST(ScriptedWaveDriverTest, GoingAwayClosesTheDevicesItOpened) {
    HWAVEIN handle = nullptr;
    {
        ScriptedWaveDriver driver;
        const WAVEFORMATEX format = StereoFormat();
        // Opened with no window and no callback flag, so nothing is notified. The handle is
        // declared outside the block to outlive the driver.
        ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format, nullptr, 0, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(driver.Format().nSamplesPerSec, 48000u);
    }
    EXPECT_EQ(waveInStart(handle), MMSYSERR_INVALHANDLE);
}

} // namespace
