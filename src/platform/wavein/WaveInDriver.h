// The wave input driver interface behind waveInOpen: a driver opens devices; the waveIn* calls
// then go to the device itself. By default the sound server's driver serves, or the ALSA driver
// where no server answers; tests install their own.
#pragma once

#include "platform/wavein/WaveInDevice.h"

#include <memory>

namespace platform {

class WaveInDriver {
public:
    virtual ~WaveInDriver() = default;
    // The format has been checked already: PCM, 8 or 16 bits, consistent block size.
    virtual MMRESULT Open(const WAVEFORMATEX& format, TWinControl* callback,
                          std::unique_ptr<WaveInDevice>& device) = 0;
};

using OpenWaveInDevice = MMRESULT (*)(const WAVEFORMATEX& format, TWinControl* callback,
                                      std::unique_ptr<WaveInDevice>& device);

// The driver whose devices open through Opener.
template <OpenWaveInDevice Opener> WaveInDriver& DriverOf() {
    struct Driver final : WaveInDriver {
        MMRESULT Open(const WAVEFORMATEX& format, TWinControl* callback,
                      std::unique_ptr<WaveInDevice>& device) override {
            return Opener(format, callback, device);
        }
    };
    static Driver driver;
    return driver;
}

// waveInOpen uses this driver from now on; nullptr puts the default back. Open devices
// stay with the driver that opened them.
void SetWaveInDriver(WaveInDriver* driver);
// Closes every device that driver opened, as waveInClose would (the driver is going away).
void CloseWaveInDevicesOf(const WaveInDriver* driver);

} // namespace platform
