/*
 * Plays a wave input device from test calls in place of sound hardware. ScriptedWaveDriver
 * forwards to a ScriptedDriver, which counts calls, holds the planned refusals and makes a
 * ScriptedDevice for each Open it accepts. A device asks the driver first and runs the base
 * class's own work only when the call is not refused. Deliveries go to the newest open device,
 * which fills its oldest queued buffer under a lock and hands it back. Devices refer to the driver
 * until they are destroyed, so the driver must outlive them.
 */
#include "ScriptedWaveDriver.h"

#include "platform/wavein/WaveInDriver.h"
#include "platform/widgets/WinControl.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using platform::MMRESULT;
using platform::WAVEFORMATEX;
using platform::WAVEHDR;
using Call = ScriptedWaveDriver::Call;

class ScriptedDevice;

// Counts every call, refuses the ones a test picked and keeps track of the devices it opened.
class ScriptedDriver final : public platform::WaveInDriver {
public:
    MMRESULT Open(const WAVEFORMATEX& format, platform::TWinControl* callback,
                  std::unique_ptr<platform::WaveInDevice>& device) override;

    // Counts the call; true when it is one to refuse.
    bool Refused(Call call) {
        // Counting comes before the lookup, so the first call has number 1. A matching refusal is
        // erased as it fires, and the same call refused twice for one number still fails once.
        const int number = ++fCalls[Index(call)];
        return std::erase(fRefusals, std::pair{call, number}) > 0;
    }
    // Turns the relative nth into an absolute call number: after two Start calls,
    // Refuse(Call::Start, 1) stores 3, which the next Start reaches.
    void Refuse(Call call, int nth) { fRefusals.emplace_back(call, Calls(call) + nth); }
    int Calls(Call call) const { return fCalls[Index(call)]; }

    ScriptedDevice* Current() const { return fOpen.empty() ? nullptr : fOpen.back(); }
    void Forget(ScriptedDevice* device) { std::erase(fOpen, device); }
    const WAVEFORMATEX& Format() const { return fFormat; }

private:
    static std::size_t Index(Call call) { return static_cast<std::size_t>(call); }

    std::array<int, static_cast<std::size_t>(Call::Count_)> fCalls{};
    std::vector<std::pair<Call, int>> fRefusals;
    std::vector<ScriptedDevice*> fOpen;
    WAVEFORMATEX fFormat{};
};

// A device whose buffers come back only when the test delivers them.
class ScriptedDevice final : public platform::WaveInDevice {
public:
    ScriptedDevice(const WAVEFORMATEX& format, platform::TWinControl* callback,
                   ScriptedDriver& driver)
        : WaveInDevice(format, callback), fDriver(driver) {}
    // Unlists the device, so Current falls back to the one opened before it, or to null.
    ~ScriptedDevice() override { fDriver.Forget(this); }

    MMRESULT Prepare(WAVEHDR* header) override {
        return Unless(Call::Prepare, [&] { return WaveInDevice::Prepare(header); });
    }
    MMRESULT Unprepare(WAVEHDR* header) override {
        return Unless(Call::Unprepare, [&] { return WaveInDevice::Unprepare(header); });
    }
    MMRESULT AddBuffer(WAVEHDR* header) override {
        return Unless(Call::AddBuffer, [&] { return WaveInDevice::AddBuffer(header); });
    }
    MMRESULT Start() override {
        return Unless(Call::Start, [&] { return WaveInDevice::Start(); });
    }
    MMRESULT Reset() override {
        return Unless(Call::Reset, [&] { return WaveInDevice::Reset(); });
    }
    MMRESULT Close() override {
        // Reports success without passing the call on to the base class, unlike the calls above.
        return Unless(Call::Close, [] { return platform::MMSYSERR_NOERROR; });
    }

    // Fills the oldest queued buffer and returns it, recorded whole unless the filling says
    // otherwise; false when none is queued.
    template <class Fill> bool Deliver(Fill fill) {
        // Held from picking the header until it is returned, so the queue cannot change while the
        // buffer is being filled.
        const FillingLock lock(*this);
        WAVEHDR* header = OldestLocked();
        if (!header)
            return false;
        // Set before the filling runs, so that a filling such as DeliverShort's can lower it.
        header->dwBytesRecorded = header->dwBufferLength;
        fill(*header);
        ReturnOldestLocked(lock);
        return true;
    }
    using WaveInDevice::Lose;

private:
    // A refused call is counted but its action never runs, so the refusal itself leaves the base
    // class's state alone.
    template <class Action> MMRESULT Unless(Call call, Action action) {
        return fDriver.Refused(call) ? platform::MMSYSERR_ERROR : action();
    }

    ScriptedDriver& fDriver;
};

MMRESULT ScriptedDriver::Open(const WAVEFORMATEX& format, platform::TWinControl* callback,
                              std::unique_ptr<platform::WaveInDevice>& device) {
    // On refusal the caller's device, the open list and the remembered format all stay as they
    // were.
    if (Refused(Call::Open))
        return platform::MMSYSERR_ERROR;
    auto scripted = std::make_unique<ScriptedDevice>(format, callback, *this);
    fOpen.push_back(scripted.get());
    fFormat = format;
    device = std::move(scripted);
    return platform::MMSYSERR_NOERROR;
}

ScriptedWaveDriver::ScriptedWaveDriver() : fDriver(std::make_unique<ScriptedDriver>()) {
    platform::SetWaveInDriver(fDriver.get());
}

ScriptedWaveDriver::~ScriptedWaveDriver() {
    // Must come before the members are destroyed: a device's destructor calls Forget on the
    // driver.
    platform::CloseWaveInDevicesOf(fDriver.get());
    platform::SetWaveInDriver(nullptr);
}

void ScriptedWaveDriver::Refuse(Call call, int nth) {
    fDriver->Refuse(call, nth);
}

int ScriptedWaveDriver::Calls(Call call) const {
    return fDriver->Calls(call);
}

bool ScriptedWaveDriver::IsOpen() const {
    return fDriver->Current() != nullptr;
}

bool ScriptedWaveDriver::IsStarted() const {
    return IsOpen() && fDriver->Current()->IsStarted();
}

int ScriptedWaveDriver::QueuedCount() const {
    return IsOpen() ? fDriver->Current()->QueuedCount() : 0;
}

WAVEFORMATEX ScriptedWaveDriver::Format() const {
    return fDriver->Format();
}

bool ScriptedWaveDriver::Deliver(const void* bytes, std::size_t size) {
    return IsOpen() && fDriver->Current()->Deliver([&](WAVEHDR& header) {
        // Bytes beyond the buffer's length are dropped, not carried over to the next buffer.
        const std::size_t copied = std::min<std::size_t>(size, header.dwBufferLength);
        std::memcpy(header.lpData, bytes, copied);
        std::memset(header.lpData + copied, 0, header.dwBufferLength - copied);
    });
}

bool ScriptedWaveDriver::DeliverFrames(std::span<const std::int16_t> interleaved) {
    return Deliver(interleaved.data(), interleaved.size_bytes());
}

bool ScriptedWaveDriver::DeliverConstant(std::int16_t left, std::int16_t right) {
    const std::array<std::int16_t, 2> frame{left, right};
    return IsOpen() && fDriver->Current()->Deliver([&](WAVEHDR& header) {
        std::size_t at = 0;
        // Writes whole 4-byte frames only: a 10-byte buffer gets two frames, then two zero bytes.
        for (; at + sizeof frame <= header.dwBufferLength; at += sizeof frame)
            std::memcpy(header.lpData + at, frame.data(), sizeof frame);
        std::memset(header.lpData + at, 0, header.dwBufferLength - at);
    });
}

bool ScriptedWaveDriver::DeliverShort(std::uint32_t recorded) {
    return IsOpen() && fDriver->Current()->Deliver([&](WAVEHDR& header) {
        std::memset(header.lpData, 0x7F, header.dwBufferLength);
        header.dwBytesRecorded = std::min(recorded, header.dwBufferLength);
    });
}

bool ScriptedWaveDriver::LoseDevice() {
    if (!IsOpen())
        return false;
    fDriver->Current()->Lose();
    return true;
}

void DeliverPosted() {
    // Checked again after each pass, because handling one message may post another.
    while (platform::PostedMessagesPending() > 0)
        QCoreApplication::processEvents();
}
