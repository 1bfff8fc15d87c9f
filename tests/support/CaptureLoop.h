// A capture window that keeps two buffers cycling through the waveIn* calls the way the meter
// does: each returned buffer is looked at and queued again at once. For tests of real drivers.
#pragma once

#include "platform/wavein/WaveIn.h"
#include "platform/widgets/WinControl.h"

#include <array>
#include <cstdint>
#include <vector>

class CaptureLoop : public platform::TWinControl {
public:
    static constexpr std::uint32_t kBufferBytes = 8192;

    struct Buffer {
        int Slot;
        std::uint32_t Flags;
        std::uint32_t BytesRecorded;
        float PeakLeft;
        float PeakRight;
    };

    std::vector<Buffer> Returned;
    std::vector<std::int16_t> Samples; // what the returned buffers recorded, in order
    int RefusedAdds = 0;
    bool Requeue = true; // false: returned buffers stay out

    CaptureLoop();
    ~CaptureLoop() override;

    // Opens the default device (16-bit stereo, 48 kHz), queues both buffers and starts.
    platform::MMRESULT Open();
    // Resets and closes, if open.
    void Close();
    platform::HWAVEIN Device() const { return fDevice; }
    platform::WAVEHDR& Header(int slot) { return fHeaders[slot]; }

protected:
    void WndProc(platform::TMessage& message) override;

private:
    std::array<std::array<char, kBufferBytes>, 2> fBuffers{};
    std::array<platform::WAVEHDR, 2> fHeaders{};
    platform::HWAVEIN fDevice = nullptr;
};
