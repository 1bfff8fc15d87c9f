// A wave input driver for tests: it returns the queued buffers only when a test says so, with the
// contents the test chooses, through the same posting path as the real driver, and it can refuse
// any call. Constructing one installs it as the wave input driver; destroying it closes the devices
// it opened and puts the real driver back. The queries and deliveries below concern the device
// opened last that is still open.
#pragma once

#include "platform/wavein/WaveIn.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class ScriptedDriver;

class ScriptedWaveDriver {
public:
    enum class Call { Open, Prepare, Unprepare, AddBuffer, Start, Reset, Close, Count_ };

    ScriptedWaveDriver();
    ~ScriptedWaveDriver();
    ScriptedWaveDriver(const ScriptedWaveDriver&) = delete;
    ScriptedWaveDriver& operator=(const ScriptedWaveDriver&) = delete;

    // The nth next call of that kind (1 = the very next) fails with MMSYSERR_ERROR.
    void Refuse(Call call, int nth = 1);
    // How many calls of that kind were made since the driver was installed, failed ones included.
    int Calls(Call call) const;

    bool IsOpen() const;
    bool IsStarted() const;
    int QueuedCount() const;
    // The format of the open (or last opened) device.
    platform::WAVEFORMATEX Format() const;

    // Fills the oldest queued buffer with these bytes (the rest of the buffer zero), flags it done
    // and posts MM_WIM_DATA for it. False when no buffer is queued.
    bool Deliver(const void* bytes, std::size_t size);
    bool DeliverFrames(std::span<const std::int16_t> interleaved);
    // Every frame of the buffer holds this left and right sample.
    bool DeliverConstant(std::int16_t left, std::int16_t right);
    // Hands the oldest buffer back with only `recorded` bytes recorded, as a driver does when its
    // input ends mid-buffer; the whole buffer holds loud stale samples (0x7F7F) all the same.
    bool DeliverShort(std::uint32_t recorded);
    // The device goes away as when the sound server dies: the queued buffers come back, each with
    // its message, and later waveInAddBuffer and waveInStart fail. False when no device is open.
    bool LoseDevice();

private:
    std::unique_ptr<ScriptedDriver> fDriver;
};

// Runs the UI thread's event loop until every posted message has been handled.
void DeliverPosted();
