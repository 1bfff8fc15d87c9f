// Makes waveInOpen use one driver for as long as it lives, then puts the default back: for tests
// of one real driver whatever the default would choose.
#pragma once

#include "platform/wavein/WaveInDriver.h"

class WaveInDriverInUse {
public:
    explicit WaveInDriverInUse(platform::WaveInDriver& driver) {
        platform::SetWaveInDriver(&driver);
    }
    ~WaveInDriverInUse() { platform::SetWaveInDriver(nullptr); }
    WaveInDriverInUse(const WaveInDriverInUse&) = delete;
    WaveInDriverInUse& operator=(const WaveInDriverInUse&) = delete;
};
