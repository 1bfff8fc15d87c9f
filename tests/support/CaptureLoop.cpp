/*
 * Records from a capture device into two fixed buffers and logs what comes back. Open queues both
 * buffers, each return arrives as a window message in WndProc, and WndProc stores its details and
 * samples before queueing the buffer again.
 */
#include "CaptureLoop.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);

// Only positive samples count, since the peaks start at 0: frames of -20000 and 16384 on one
// channel give about 0.5. A trailing partial frame is ignored.
std::pair<float, float> Peaks(const WAVEHDR& header) {
    std::array<std::int16_t, 2> peak{0, 0};
    for (std::uint32_t at = 0; at + 4 <= header.dwBytesRecorded; at += 4) {
        std::array<std::int16_t, 2> frame;
        std::memcpy(frame.data(), header.lpData + at, sizeof frame);
        peak = {std::max(peak[0], frame[0]), std::max(peak[1], frame[1])};
    }
    return {peak[0] / 32767.0f, peak[1] / 32767.0f};
}

} // namespace

CaptureLoop::CaptureLoop() {
    Handle();
    for (std::size_t i = 0; i < fHeaders.size(); ++i)
        fHeaders[i] = WAVEHDR{fBuffers[i].data(), kBufferBytes, 0, 0, 0, 0, nullptr, 0};
}

CaptureLoop::~CaptureLoop() {
    Close();
}

MMRESULT CaptureLoop::Open() {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    if (const MMRESULT failed =
            waveInOpen(&fDevice, WAVE_MAPPER, &format, this, 0, CALLBACK_WINDOW | WAVE_ALLOWSYNC))
        return failed;
    for (WAVEHDR& header : fHeaders) {
        if (const MMRESULT failed = waveInPrepareHeader(fDevice, &header, kHeaderSize))
            return failed;
        if (const MMRESULT failed = waveInAddBuffer(fDevice, &header, kHeaderSize))
            return failed;
    }
    return waveInStart(fDevice);
}

void CaptureLoop::Close() {
    if (!fDevice)
        return;
    // Buffers still queued would make waveInClose refuse, so the reset hands them back first.
    waveInReset(fDevice);
    waveInClose(fDevice);
    fDevice = nullptr;
}

void CaptureLoop::WndProc(TMessage& message) {
    auto* header = reinterpret_cast<WAVEHDR*>(message.LParam);
    const auto [left, right] = Peaks(*header);
    // The slot is the header's distance from the start of fHeaders, so the message must carry one
    // of those headers.
    Returned.push_back({static_cast<int>(header - fHeaders.data()), header->dwFlags,
                        header->dwBytesRecorded, left, right});
    const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
    Samples.insert(Samples.end(), samples, samples + header->dwBytesRecorded / 2);
    if (!fDevice || !Requeue)
        return;
    // Clears the done flag, already logged above, and keeps the prepared flag that queueing
    // requires.
    header->dwFlags = WHDR_PREPARED;
    if (waveInAddBuffer(fDevice, header, kHeaderSize) != MMSYSERR_NOERROR)
        ++RefusedAdds;
}
